#!/usr/bin/python3
"""The page in headless Chromium: open it, roll 2d6+3>=10 in ZR2, read the answer off the page.

usage: browser_test.py ZR2CHAT LIBRARY
Exits 77 (skipped) when Chromium, its driver or Selenium is missing, except under CI (CI=true),
where that is a failure.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77


def unavailable(reason):
    if os.environ.get("CI") == "true":
        print("FAIL: " + reason + " (the browser test must run under CI)")
        sys.exit(1)
    print("SKIP: " + reason)
    sys.exit(SKIPPED)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    unavailable("python3-selenium is not installed")

CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    unavailable("chromium and chromium-driver are not installed")

CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--no-proxy-server", "--disable-dev-shm-usage"]
# Doubles carry a mark, which the page shows bold.
ANSWER = re.compile(r"^2d6\+3 = \[([1-6]),([1-6])\](\([１６]ゾロ\))?\+3 = (\d+) >= 10\((成功|失敗)\)$")


def start_server(chat, library, folder):
    os.mkdir(os.path.join(folder, "lib"))
    copy = os.path.join(folder, "lib", "ZR2_DLL.so")
    shutil.copy(library, copy)
    server = subprocess.Popen([chat, "--lib", copy, "--http", "127.0.0.1:0"], stdout=subprocess.PIPE, text=True)
    found = re.search(r"serving (http://127\.0\.0\.1:\d+/)", server.stdout.readline())
    if not found:
        server.kill()
        sys.exit("FAIL: the server did not start")
    return server, found.group(1)


def main():
    chat, library = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="zr2web.") as folder:
        server, url = start_server(chat, library, folder)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in CHROMIUM_FLAGS + ["--user-data-dir=" + os.path.join(folder, "profile")]:
            options.add_argument(flag)
        browser = webdriver.Chrome(service=Service(DRIVER), options=options)
        try:
            browser.get(url)
            wait = WebDriverWait(browser, 30)
            wait.until(lambda b: b.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "yes")
            Select(browser.find_element(By.ID, "system")).select_by_value("ZR2")
            box = browser.find_element(By.ID, "command")
            box.send_keys("2d6+3>=10", Keys.ENTER)
            answers = wait.until(lambda b: b.find_elements(By.CSS_SELECTOR, "#log .answer"))
            text = answers[0].text
            found = ANSWER.match(text)
            assert found, "the page shows " + repr(text)
            first, second, total = (int(found.group(i)) for i in (1, 2, 4))
            assert total == first + second + 3, text
            assert found.group(5) == ("成功" if total >= 10 else "失敗"), text
            bold = [b.text for b in browser.find_elements(By.CSS_SELECTOR, "#log .answer b")]
            assert bold == ([found.group(3)] if found.group(3) else []), "bold: " + repr(bold)
            dice = browser.find_element(By.CSS_SELECTOR, "#log .dice").text
            assert dice == "dice: d6=%d d6=%d" % (first, second), "the dice shown are " + repr(dice)
            # Keyboard first: the box is empty again, and the up arrow brings the command back.
            assert box.get_attribute("value") == ""
            box.send_keys(Keys.ARROW_UP)
            assert box.get_attribute("value") == "2d6+3>=10", box.get_attribute("value")
            print("OK: " + text + " / " + dice)
        finally:
            browser.quit()
            server.terminate()
            server.wait(timeout=10)


if __name__ == "__main__":
    main()
