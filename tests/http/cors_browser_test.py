#!/usr/bin/python3
"""A page of another origin calls the dice API with fetch in headless Chromium, as the browser
tabletops do: a GET, a JSON POST (which the browser checks with a preflight first) and a multipart
POST of a table work against a service started with its defaults, and are blocked by the browser
against one started with --http-cors none.

usage: cors_browser_test.py ZR2CHAT LIBRARY
Exits 77 (skipped) when Chromium, its driver or Selenium is missing, except under CI (CI=true),
where that is a failure.
"""
import http.server
import json
import os
import re
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import chromium, serve  # noqa: E402

# The client page: calls the API named in its URL and leaves what came back in data-result.
PAGE = """<!doctype html><meta charset="utf-8"><title>client</title><body><script>
const api = new URLSearchParams(location.search).get("api");
async function call(name, request) {
  try {
    const answer = await request();
    return [name, await answer.json()];
  } catch (error) {
    return [name, "blocked"];
  }
}
(async () => {
  const table = new FormData();
  table.append("table", "寿司表\\n1D2\\n1:🍣\\n2:🍜");
  const results = await Promise.all([
    call("version", () => fetch(api + "/v2/version")),
    call("secret", () => fetch(api + "/v2/game_system/DiceBot/roll", {
      method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify({command: "S2d6"})})),
    call("table", () => fetch(api + "/v2/original_table", {method: "POST", body: table})),
  ]);
  document.body.dataset.result = JSON.stringify(Object.fromEntries(results));
})();
</script>"""


class PageHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = PAGE.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def results(browser, page, api):
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait

    browser.get(page + "/?api=" + api)
    WebDriverWait(browser, 30).until(lambda b: b.find_element(By.TAG_NAME, "body").get_attribute("data-result"))
    return json.loads(browser.find_element(By.TAG_NAME, "body").get_attribute("data-result"))


def main():
    chat, library = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="zr2cors.") as folder:
        pages = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PageHandler)
        threading.Thread(target=pages.serve_forever, daemon=True).start()
        page = "http://127.0.0.1:%d" % pages.server_address[1]
        browser = chromium(os.path.join(folder, "profile"))
        open_api, open_url = serve(chat, library, folder)
        closed_api, closed_url = serve(chat, library, folder, "--http-cors", "none")
        try:
            got = results(browser, page, open_url)
            assert re.fullmatch(r"\d+\.\d+\.\d+", got["version"]["api"]), got
            assert got["secret"]["ok"] is True and got["secret"]["secret"] is True, got
            assert re.fullmatch(r"\(2D6\) ＞ \d+\[[1-6],[1-6]\] ＞ \d+", got["secret"]["text"]), got
            assert re.fullmatch(r"寿司表\([12]\) ＞ (🍣|🍜)", got["table"]["text"]), got
            blocked = results(browser, page, closed_url)
            assert blocked == {"version": "blocked", "secret": "blocked", "table": "blocked"}, blocked
            print("OK: " + json.dumps(got, ensure_ascii=False))
        finally:
            browser.quit()
            pages.shutdown()
            for server in (open_api, closed_api):
                server.terminate()
                server.wait(timeout=10)


if __name__ == "__main__":
    main()
