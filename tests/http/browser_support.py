"""What the browser tests share: headless Chromium driven by Selenium, and zr2chat --http on a copy
of the library. Without Chromium, its driver or Selenium a test is skipped (exit 77), except under
CI (CI=true), where that is a failure."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77


def unavailable(reason):
    under_ci = os.environ.get("CI") == "true"
    print(("FAIL: %s (the browser tests must run under CI)" if under_ci else "SKIP: %s") % reason)
    sys.exit(1 if under_ci else SKIPPED)


def chromium(profile, *flags, browser_log=False):
    """A headless Chromium with a profile of its own in the folder given, and any further flags;
    with browser_log, the page's console is kept for get_log("browser")."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        unavailable("python3-selenium is not installed")
    binary, driver = shutil.which("chromium"), shutil.which("chromedriver")
    if not binary or not driver:
        unavailable("chromium and chromium-driver are not installed")
    options = webdriver.ChromeOptions()
    options.binary_location = binary
    for flag in ("headless no-sandbox disable-gpu disable-quic no-first-run disable-background-networking "
                 "disable-component-update disable-sync no-proxy-server disable-dev-shm-usage").split():
        options.add_argument("--" + flag)
    options.add_argument("--user-data-dir=" + profile)
    # The page speaks the browser's language: English unless a test asks for another.
    if not any(flag.startswith("--accept-lang=") for flag in flags):
        options.add_argument("--accept-lang=en-US")
    for flag in flags:
        options.add_argument(flag)
    if browser_log:
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(driver), options=options)


def serve(chat, library, folder, *flags):
    """zr2chat --http on a copy of the library in a folder of its own: the process and its address."""
    copy = os.path.join(tempfile.mkdtemp(dir=folder), os.path.basename(library))
    shutil.copy(library, copy)
    server = subprocess.Popen([chat, "--lib", copy, "--http", "127.0.0.1:0", *flags], stdout=subprocess.PIPE, text=True)
    found = re.search(r"serving (http://127\.0\.0\.1:\d+)/", server.stdout.readline())
    if not found:
        server.kill()
        sys.exit("FAIL: the server did not start")
    return server, found.group(1)
