#!/usr/bin/python3
"""Two players' browsers on one room: a roll on one page appears on the other with its nick, a
secret roll shows the others only that it was made until its roller shows it to the room, and a
reload shows the room's history; #mode on one page switches the other's game, and a page opened
later plays the room's game; the share button makes a new room whose copied address opens it, with
its game, on another page (and shows the address selected where no clipboard is); a Japanese
browser gets the page in Japanese, and its switch turns it to English.

usage: live_browser_test.py ZR2CHAT LIBRARY [OUTPUT_FOLDER]
OUTPUT_FOLDER (by default live-browser-test beside ZR2CHAT) receives room.png. Exits 77 (skipped)
when Chromium, its driver or Selenium is missing, except under CI (CI=true), where that is a failure.
"""
import os
import re
import sys
import tempfile
from urllib.parse import urlencode

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import chromium, serve, unavailable  # noqa: E402

try:
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    unavailable("python3-selenium is not installed")


class Player:
    def __init__(self, browser, url):
        self.browser = browser
        self.url = url
        self.wait = WebDriverWait(browser, 15)

    def open(self):
        self.browser.get(self.url)
        self.wait.until(lambda b: b.find_element(By.TAG_NAME, "body").get_attribute("data-feed") == "live")

    def entries(self):
        """The log's entries as their text."""
        return [item.text for item in self.browser.find_elements(By.CSS_SELECTOR, "#log > li")]

    def roll(self, command):
        box = self.browser.find_element(By.ID, "command")
        box.send_keys(command)
        self.browser.find_element(By.CSS_SELECTOR, "#form button").click()
        # Answered: the entry's "…" is gone.
        self.wait.until(lambda b: not b.find_elements(By.CSS_SELECTOR, "#log .pending"))

    def wait_for(self, condition, what):
        try:
            self.wait.until(lambda b: condition(self.entries()))
        except TimeoutException:
            raise AssertionError("no %s; the log: %r" % (what, self.entries())) from None


def main():
    chat, library = sys.argv[1], sys.argv[2]
    output = sys.argv[3] if len(sys.argv) > 3 else os.path.join(os.path.dirname(chat), "live-browser-test")
    os.makedirs(output, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="zr2live.") as folder:
        server, base = serve(chat, library, folder)
        browsers = []
        try:
            players = {}
            for nick in ("alice", "bob"):
                browser = chromium(os.path.join(folder, "profile-" + nick), "--window-size=1000,700")
                browsers.append(browser)
                players[nick] = Player(browser, base + "/?" + urlencode({"system": "DiceBot", "room": "卓1", "nick": nick}))
                players[nick].open()
            alice, bob = players["alice"], players["bob"]

            alice.roll("2d6+1")
            mine = [entry for entry in alice.entries() if "> 2d6+1" in entry]
            assert len(mine) == 1, alice.entries()
            lines = mine[0].splitlines()
            answer = lines[lines.index("> 2d6+1") + 1]
            bob.wait_for(lambda entries: any("alice" in e and "> 2d6+1" in e and answer in e for e in entries),
                         "alice's roll on bob's page")
            bob.roll("1d6")
            alice.wait_for(lambda entries: any("bob" in e and "> 1d6" in e for e in entries), "bob's roll on alice's page")

            # A secret roll: the roller sees it, the others only that it was made.
            alice.roll("S2d6")
            assert "rolled in secret" not in alice.entries()[-1], alice.entries()
            bob.wait_for(lambda entries: any("alice rolled in secret" in e for e in entries), "the secret roll on bob's page")
            assert not any("> S2d6" in e for e in bob.entries()), bob.entries()
            # Its roller shows it to the room: then it is there in full, where it stood.
            shown = alice.entries()[-1].splitlines()
            alice.browser.find_element(By.CSS_SELECTOR, "#log > li:last-child button.reveal").click()
            alice.wait.until(lambda b: not b.find_elements(By.CSS_SELECTOR, "#log button.reveal"))
            bob.wait_for(lambda entries: not any("rolled in secret" in e for e in entries) and
                         any("> S2d6" in e and shown[shown.index("> S2d6") + 1] in e for e in entries),
                         "the revealed roll on bob's page")

            # A reload shows the room's history, each entry once.
            before = bob.entries()
            bob.open()
            bob.wait_for(lambda entries: sum("alice" in e and "> 2d6+1" in e for e in entries) == 1 and
                         sum("> S2d6" in e for e in entries) == 1 and
                         sum("> 1d6" in e for e in entries) == 1, "the history after a reload")
            assert len(bob.entries()) == len(before), (before, bob.entries())
            bob.browser.save_screenshot(os.path.join(output, "room.png"))

            # A room plays one game: #mode on one page switches the other's choice.
            alice.roll("#mode coc")
            bob.wait.until(lambda b: b.find_element(By.ID, "system").get_attribute("value") == "CoC")

            # Sharing: a new room with a name no one guesses, its address on the clipboard; opened on
            # another page it is the same room with the same game.
            alice.browser.execute_cdp_cmd("Browser.grantPermissions", {
                "origin": base, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
            alice.browser.find_element(By.ID, "share").click()
            alice.wait.until(lambda b: b.find_element(By.ID, "share-status").text.startswith("The new room's address is copied"))
            address = alice.browser.find_element(By.ID, "share-address").get_attribute("value")
            pasted = alice.browser.execute_async_script(
                "navigator.clipboard.readText().then(arguments[0], (error) => arguments[0]('failed: ' + error))")
            assert pasted == address, (pasted, address)
            room = alice.browser.find_element(By.ID, "room").get_attribute("value")
            assert re.fullmatch(re.escape(base) + r"/\?system=CoC&room=[0-9a-f]{32}", address) and address.endswith(room), address
            alice.wait.until(lambda b: b.find_element(By.TAG_NAME, "body").get_attribute("data-feed") == "live")
            bob.url = address
            bob.open()
            assert [bob.browser.find_element(By.ID, field).get_attribute("value") for field in ("room", "system")] == [room, "CoC"]
            alice.roll("1d20")
            bob.wait_for(lambda entries: any("alice" in e and "> 1d20" in e and room in e for e in entries),
                         "alice's roll in the shared room on bob's page")

            # A Japanese browser gets the page in Japanese, a refusal saying why; the switch turns it
            # to English and keeps it over a reload.
            browser = chromium(os.path.join(folder, "profile-carol"), "--window-size=1000,700", "--accept-lang=ja,en;q=0.5")
            browsers.append(browser)
            carol = Player(browser, base + "/?" + urlencode({"system": "DiceBot", "room": "卓1", "nick": "carol"}))
            carol.open()
            language = "return [document.documentElement.lang, document.querySelector('#form button').textContent]"
            assert browser.execute_script(language) == ["ja", "振る"], browser.execute_script(language)
            # Its address named another game: the room's own is the one played.
            carol.wait.until(lambda b: b.find_element(By.ID, "system").get_attribute("value") == "CoC")
            carol.wait_for(lambda entries: any("alice" in e and "> 2d6+1" in e for e in entries), "the history on carol's page")
            carol.roll("2d6")
            drawn = browser.find_element(By.CSS_SELECTOR, "#log > li:last-child .dice").text
            assert drawn == "ダイス: 6面×2", drawn
            carol.roll("1001d6")
            refusal = browser.find_element(By.CSS_SELECTOR, "#log > li:last-child .error").text
            assert "1,000" in refusal and "bot !dice_on" in refusal, refusal
            browser.save_screenshot(os.path.join(output, "room-ja.png"))
            # Without a clipboard the address is shown selected, with words saying to copy it.
            browser.execute_script("Object.defineProperty(navigator, 'clipboard', {value: undefined, configurable: true})")
            browser.find_element(By.ID, "share").click()
            carol.wait.until(lambda b: "コピーできませんでした" in b.find_element(By.ID, "share-status").text)
            selected = browser.execute_script(
                "const box = document.activeElement; return [box.id, box.value.slice(box.selectionStart, box.selectionEnd)]")
            assert selected == ["share-address", browser.current_url], selected
            Select(browser.find_element(By.ID, "language")).select_by_value("en")
            carol.wait.until(lambda b: b.execute_script(language) == ["en", "Roll"])
            carol.open()
            assert browser.execute_script(language) == ["en", "Roll"], browser.execute_script(language)
        finally:
            for browser in browsers:
                browser.quit()
            server.terminate()
            server.wait(10)
    print("live browser test passed")


main()
