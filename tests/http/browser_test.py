#!/usr/bin/python3
"""The page in headless Chromium, driven like a player: keyboard game choice, judged results,
the room hint, reload, URL parameters, a phone-sized window. Screenshots go to the output folder.

usage: browser_test.py ZR2CHAT LIBRARY [OUTPUT_FOLDER]
ZR2CHAT is the test build that takes scripted dice (X-ZR2-Test-Dice). $ZR2_BROWSER_OUTPUT, else
OUTPUT_FOLDER, receives desktop.png and phone.png; by default browser-test beside ZR2CHAT.
Exits 77 (skipped) when Chromium, its driver or Selenium is missing, except under CI (CI=true),
where that is a failure.
"""
import os
import re
import sys
import tempfile
from urllib.parse import parse_qs, urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import chromium, serve, unavailable  # noqa: E402

try:
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    unavailable("python3-selenium is not installed")

JUDGEMENTS = {"success", "failure", "critical", "fumble"}
# 2d6+3>=10 with scripted dice: the answer, the total that stands out, the judgement classes, bold.
ROLLS = [
    ("6:6 6:5", "2d6+3 = [6,5]+3 = 14 >= 10(成功)", "14 >= 10(成功)", {"success"}, []),
    ("6:3 6:2", "2d6+3 = [3,2]+3 = 8 >= 10(失敗)", "8 >= 10(失敗)", {"failure"}, []),
    ("6:6 6:6", "2d6+3 = [6,6](６ゾロ)+3 = 15 >= 10(成功)", "15 >= 10(成功)", {"success", "critical"}, ["(６ゾロ)"]),
    ("6:1 6:1", "2d6+3 = [1,1](１ゾロ)+3 = 5 >= 10(失敗)", "5 >= 10(失敗)", {"failure", "fumble"}, ["(１ゾロ)"]),
]


class Player:
    """One browser on the page, with the few moves a player makes."""

    def __init__(self, browser, url):
        self.browser = browser
        self.url = url
        self.wait = WebDriverWait(browser, 15)

    def open(self, query=""):
        self.browser.get(self.url + query)
        self.wait.until(lambda b: b.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "yes")

    def find(self, selector):
        return self.browser.find_element(By.CSS_SELECTOR, selector)

    def entries(self):
        return self.browser.find_elements(By.CSS_SELECTOR, "#log > li")

    def focused(self):
        return self.browser.execute_script("return document.activeElement.id")

    def keys(self, *keys):
        ActionChains(self.browser).send_keys(*keys).perform()

    def query(self):
        return {key: values[0] for key, values in parse_qs(urlsplit(self.browser.current_url).query).items()}

    def dice(self, script):
        self.browser.execute_cdp_cmd("Network.setExtraHTTPHeaders", {"headers": {"X-ZR2-Test-Dice": script}})

    def roll(self, command):
        """Types a command and Enter; the log entry once answered."""
        count = len(self.entries())
        self.find("#command").send_keys(command, Keys.ENTER)
        self.wait.until(lambda b: len(self.entries()) == count + 1 and not b.find_elements(By.CSS_SELECTOR, "#log .pending"))
        return self.entries()[-1]


def check_keyboard_choice(player):
    unnamed = player.browser.execute_script(
        "return [...document.querySelectorAll('input, select, button')]"
        ".filter((e) => !e.labels?.length && !e.textContent.trim()).map((e) => e.id)")
    assert not unnamed, "controls without a label: " + repr(unnamed)
    system = player.find("#system")
    values = [option.get_attribute("value") for option in Select(system).options]
    start = values.index("ZR2")
    player.browser.execute_script("arguments[0].focus()", system)
    player.keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ARROW_DOWN)
    moved = values[start + 3]
    assert system.get_attribute("value") == moved, system.get_attribute("value")
    assert player.focused() == "system", "focus left the list for " + player.focused()
    assert player.query()["system"] == moved, player.browser.current_url
    name = Select(system).first_selected_option.text.rsplit(" (", 1)[0]
    player.wait.until(lambda b: player.find("#help h2").get_attribute("textContent").startswith(name + " (#mode"))
    player.keys(Keys.ENTER)
    assert player.focused() == "command", "Enter led to " + player.focused()
    player.browser.execute_script("arguments[0].focus()", system)
    player.keys(Keys.ARROW_UP, Keys.ARROW_UP, Keys.ARROW_UP, Keys.TAB)
    assert system.get_attribute("value") == "ZR2" and player.focused() == "command", player.focused()
    # The help reads as a table: the first ZR2 row pairs a command with its meaning.
    row = player.browser.execute_script(
        "const row = document.querySelector('#help tr'); return [row.cells[0].textContent, row.cells[1].textContent]")
    assert row[0] == "2d6+3>=10" and row[1].startswith("two dice against 10"), row


def check_judged_rolls(player):
    styles = []
    for dice, text, total, judgements, bold in ROLLS:
        player.dice(dice)
        entry = player.roll("2d6+3>=10")
        assert entry.find_element(By.CSS_SELECTOR, ".answer").text == text, entry.text
        assert entry.find_element(By.CSS_SELECTOR, ".total").text == total, entry.text
        assert set(entry.get_attribute("class").split()) & JUDGEMENTS == judgements, entry.get_attribute("class")
        # Not by colour alone: each judgement also has its word.
        badges = {badge.text for badge in entry.find_elements(By.CSS_SELECTOR, ".badge")}
        assert all(any(flag in badge for badge in badges) for flag in judgements), badges
        assert [b.text for b in entry.find_elements(By.CSS_SELECTOR, ".answer b")] == bold, entry.text
        # The dice are counted per kind; a click lists them.
        drawn = entry.find_element(By.CSS_SELECTOR, ".dice")
        assert drawn.text == "dice: d6×2", drawn.text
        drawn.find_element(By.TAG_NAME, "summary").click()
        assert drawn.find_element(By.CSS_SELECTOR, ".dice-list").text == "d6=%s d6=%s" % tuple(dice.replace("6:", "").split())
        styles.append(player.browser.execute_script(
            "const s = getComputedStyle(arguments[0]); return s.backgroundColor + ' ' + s.borderLeftColor", entry))
    assert len(set(styles)) == len(ROLLS), "judgements look alike: " + repr(styles)
    player.dice("")
    # Hundreds of dice under one answer stay one line until asked for.
    many = player.roll("#強化30")
    drawn = many.find_element(By.CSS_SELECTOR, ".dice")
    count = re.fullmatch(r"dice: d6×(\d+)", drawn.text)
    assert count and int(count.group(1)) >= 100, drawn.text
    listed = drawn.find_element(By.CSS_SELECTOR, ".dice-list")
    assert not listed.is_displayed()
    drawn.find_element(By.TAG_NAME, "summary").click()
    assert len(re.findall(r"d6=[1-6]", listed.text)) == int(count.group(1)), listed.text
    # Each roll of a repeated roll is judged on its own: one (１ゾロ) among ten marks its line only.
    player.dice("6:3 6:4 6:2 6:5 6:1 6:1 6:4 6:4 6:5 6:2 6:3 6:3 6:2 6:4 6:5 6:5 6:3 6:1 6:2 6:2")
    repeated = player.roll("2d6**10")
    lines = repeated.find_elements(By.CSS_SELECTOR, ".roll")
    assert len(lines) == 10 and "[1,1]" in lines[2].text, repeated.text
    fumbles = repeated.find_elements(By.CSS_SELECTOR, ".badge.fumble")
    assert len(fumbles) == 1 and lines[2].find_elements(By.CSS_SELECTOR, ".badge.fumble") == fumbles, repeated.text
    assert set(repeated.get_attribute("class").split()) & JUDGEMENTS == set(), repeated.get_attribute("class")
    assert repeated.find_element(By.CSS_SELECTOR, ".dice").text == "dice: d6×20"
    # A secret roll (S in front) is the same roll, marked secret.
    player.dice("6:6 6:5")
    secret = player.roll("S2d6+3>=10")
    assert secret.find_element(By.CSS_SELECTOR, ".answer").text == ROLLS[0][1], secret.text
    assert "secret" in secret.get_attribute("class").split(), secret.get_attribute("class")
    assert any("secret" in badge.text for badge in secret.find_elements(By.CSS_SELECTOR, ".badge")), secret.text
    player.dice("")
    plain = player.roll("choice[a,b]")
    assert set(plain.get_attribute("class").split()) & JUDGEMENTS == set() and not plain.find_elements(By.CSS_SELECTOR, ".total")
    # Only the newest is marked, with its time.
    newest = player.browser.find_elements(By.CSS_SELECTOR, "#log > li.newest")
    assert newest == [player.entries()[-1]], "%d marked newest" % len(newest)
    assert re.fullmatch(r"\d\d:\d\d:\d\d", newest[0].find_element(By.TAG_NAME, "time").text), newest[0].text


def check_recall(player):
    box = player.find("#command")
    assert box.get_attribute("value") == ""
    box.send_keys("1d")
    box.send_keys(Keys.ARROW_UP)
    assert box.get_attribute("value") == "choice[a,b]", box.get_attribute("value")
    box.send_keys(Keys.ARROW_UP)
    assert box.get_attribute("value") == "S2d6+3>=10", box.get_attribute("value")
    box.send_keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN)
    assert box.get_attribute("value") == "1d", "the line being typed came back as " + repr(box.get_attribute("value"))
    box.clear()


def check_room_hint(player):
    entry = player.roll("#CNT 1")
    hint = entry.find_element(By.CSS_SELECTOR, ".hint").text
    assert "room" in hint and "Room field" in hint, hint
    room = player.find("#room")
    assert player.focused() == "room" and "needed" in room.get_attribute("class"), player.focused()
    player.keys("卓1", Keys.ENTER)
    assert player.focused() == "command" and "needed" not in room.get_attribute("class")
    assert player.query().get("room") == "卓1", player.browser.current_url
    player.keys(Keys.ARROW_UP)
    assert player.find("#command").get_attribute("value") == "#CNT 1"
    entry = player.roll("")  # the recalled command
    assert entry.find_element(By.CSS_SELECTOR, ".answer").text == "1 （カウンタ：0→1）", entry.text


def check_kept_state(player):
    nick = player.find("#nick")
    nick.send_keys("alice")
    # In a room the choice is the room's game: it changes it, as an entry of its log.
    Select(player.find("#system")).select_by_value("DX")
    player.wait.until(lambda b: "> #mode DX" in player.entries()[-1].text and
                      not b.find_elements(By.CSS_SELECTOR, "#log .pending"))
    # The dice lists opened come back folded.
    player.browser.execute_script("document.querySelectorAll('#log details[open]').forEach((d) => { d.open = false; })")
    before = [entry.text for entry in player.entries()]
    # A plain address: what was stored comes back, and the address names it again.
    player.open()
    assert player.find("#system").get_attribute("value") == "DX"
    assert player.find("#room").get_attribute("value") == "卓1"
    assert player.find("#nick").get_attribute("value") == "alice"
    assert [entry.text for entry in player.entries()] == before, "the log changed over a reload"
    assert "newest" in player.entries()[-1].get_attribute("class")
    assert player.query() == {"system": "DX", "room": "卓1"}, player.browser.current_url
    player.find("#command").send_keys(Keys.ARROW_UP)
    assert player.find("#command").get_attribute("value") == "#CNT 1", "recall lost over a reload"
    # The address wins over what was stored; a game may be named by an alias.
    player.open("?system=coc&room=%E5%8D%932")
    assert player.find("#system").get_attribute("value") == "CoC"
    assert player.find("#room").get_attribute("value") == "卓2"
    assert player.query() == {"system": "CoC", "room": "卓2"}, player.browser.current_url
    player.open("?system=NOPE")
    assert player.find("#system").get_attribute("value") == "CoC", "an unknown game replaced the stored one"


def check_phone(player, output):
    player.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": 360, "height": 740, "deviceScaleFactor": 2, "mobile": True})
    player.open()
    player.roll("choice[" + "x" * 150 + ",y]")  # a long word must wrap, not widen the page
    player.browser.save_screenshot(os.path.join(output, "phone.png"))
    # The controls are one line naming the game, room and nick, and the log keeps the screen.
    layout = "return [document.getElementById('top').offsetHeight, document.getElementById('log').offsetHeight, innerHeight]"
    top, log, height = player.browser.execute_script(layout)
    assert top <= 60 and log >= 0.7 * height, "top %s and log %s of %s px" % (top, log, height)
    summary = player.find("#controls")
    assert summary.text.startswith("CoC · 卓2 · alice") and not player.find("#nick").is_displayed(), summary.text
    summary.click()
    assert player.find("#nick").is_displayed() and summary.get_attribute("aria-expanded") == "true"
    player.find("details summary").click()
    widths = player.browser.execute_script(
        "return ['html', '#log', '#help'].map((s) => { const e = document.querySelector(s);"
        " return [s, e.scrollWidth, e.clientWidth]; })")
    assert all(scroll <= client for _, scroll, client in widths), "sideways scrolling: " + repr(widths)
    small = player.browser.execute_script(
        "return [...document.querySelectorAll('input, select, button, summary')].filter((e) => e.getClientRects().length)"
        ".map((e) => {"
        " const r = e.getBoundingClientRect(); return [e.id || e.tagName, r.width, r.height]; })"
        ".filter(([, w, h]) => w < 44 || h < 44)")
    assert not small, "touch targets under 44 px: " + repr(small)
    summary.click()
    assert not player.find("#help").is_displayed() and player.browser.execute_script(layout)[0] <= 60
    # A field the command needs unfolds them, to be typed in.
    player.open("?room=")
    player.roll("#CNT 1")
    assert player.focused() == "room" and player.find("#room").is_displayed(), player.focused()
    # Enter there goes on to the command box, which folds them again.
    player.find("#room").send_keys("卓2", Keys.ENTER)
    assert player.focused() == "command" and player.browser.execute_script(layout)[0] <= 60
    # With the on-screen keyboard up the viewport is shorter: the input row stays in it.
    player.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": 360, "height": 400, "deviceScaleFactor": 2, "mobile": True})
    bottom, height = player.browser.execute_script(
        "return [document.getElementById('form').getBoundingClientRect().bottom, innerHeight]")
    assert abs(bottom - height) <= 1, "the input row ends at %s of %s" % (bottom, height)
    # And the newest entry is still in view, between the top of the log and the input row.
    player.wait.until(lambda b: b.execute_script(
        "const log = document.getElementById('log').getBoundingClientRect();"
        "const newest = document.querySelector('#log .newest').getBoundingClientRect();"
        "return newest.bottom <= log.bottom + 1 && newest.top >= log.top - 1 || newest.height > log.height"))


def main():
    chat, library = sys.argv[1], sys.argv[2]
    output = (os.environ.get("ZR2_BROWSER_OUTPUT") or (sys.argv[3] if len(sys.argv) > 3 else None) or
              os.path.join(os.path.dirname(os.path.abspath(chat)), "browser-test"))
    os.makedirs(output, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="zr2web.") as folder:
        server, address = serve(chat, library, folder)
        url = address + "/"
        browser = chromium(os.path.join(folder, "profile"), "--window-size=1280,800", browser_log=True)
        try:
            browser.execute_cdp_cmd("Network.enable", {})
            player = Player(browser, url)
            player.open()
            for check in (check_keyboard_choice, check_judged_rolls, check_recall, check_room_hint):
                check(player)
                print("OK: " + check.__name__)
            browser.save_screenshot(os.path.join(output, "desktop.png"))
            check_kept_state(player)
            print("OK: check_kept_state")
            check_phone(player, output)
            print("OK: check_phone")
            # Refusals show as failed loads (network); anything else logged as an error is the page's.
            errors = [entry["message"] for entry in browser.get_log("browser")
                      if entry["level"] == "SEVERE" and entry["source"] != "network"]
            assert not errors, "script errors: " + repr(errors)
            print("OK: no script errors; screenshots in " + output)
        finally:
            browser.quit()
            server.terminate()
            server.wait(timeout=10)


if __name__ == "__main__":
    main()
