#!/usr/bin/env python3
"""The console and the IRC bot on a PostgreSQL store that stops and starts again (run under
with-postgres.sh, which gives ZR2_POSTGRES_URI and ZR2_POSTGRES_CTL):

    store_down_test.py ZR2CHAT LIBRARY NGIRCD

While the database is down, a line whose settings cannot be read (a channel not read before) or
whose change cannot be made is answered with the store being unavailable, never in the default game
with the bot on; once it is up again the same process answers normally. The web service's /healthz
is 503 meanwhile, 200 before and after. The IRC part needs ngircd (without it: skipped, except
under CI).
"""
import os
import queue
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

from checks import check, failures

ZR2CHAT, LIBRARY, NGIRCD = sys.argv[1], sys.argv[2], sys.argv[3]
URI = os.environ["ZR2_POSTGRES_URI"]
CTL = os.environ["ZR2_POSTGRES_CTL"]
UNAVAILABLE = "(the settings store is unavailable; try again later)"
# A 2d6 answered as usual, with its mark when the dice show one ((１ゾロ), (６ゾロ)), bold or not
# (the console shows bold as ^B where its output is no terminal).
BOLD = r"(?:\x02|\^B)?"
ROLL_2D6 = r"{name} -> 2d6 = \[\d,\d\](" + BOLD + r"\(\S+?\)" + BOLD + r")? = \d+$"
RUN = str(int(time.time() * 1000))  # channels of this run only


def lines_of(stream, into):
    for raw in iter(stream.readline, b""):
        into.put(raw.decode("utf-8", "replace").rstrip("\r\n"))


def until(what, deadline=30):
    """Calls what() until it gives something true (or the deadline passes); its last result."""
    end = time.monotonic() + deadline
    while True:
        result = what()
        if result or time.monotonic() > end:
            return result


def health(port):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/healthz", timeout=30) as answer:
            return answer.status
    except urllib.error.HTTPError as error:
        return error.code


def web_service(folder):
    log = open(os.path.join(folder, "http.log"), "w+")
    service = subprocess.Popen([ZR2CHAT, "--lib", LIBRARY, "--state-dir", os.path.join(folder, "http"), "--store", URI,
                                "--http", "127.0.0.1:0"], stdout=log, stderr=subprocess.STDOUT)

    def port():
        log.seek(0)
        found = re.search(r"serving http://127\.0\.0\.1:(\d+)/", log.read())
        return int(found.group(1)) if found else None
    return service, until(port, 10)


def console(folder, state):
    service, port = web_service(folder)
    check(port is not None and health(port) == 200, "/healthz is 200 while the database answers")
    chat = subprocess.Popen([ZR2CHAT, "--lib", LIBRARY, "--state-dir", state, "--store", URI, "--nick", "taro",
                             "--channel", "#c" + RUN], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    out = queue.Queue()
    threading.Thread(target=lines_of, args=(chat.stdout, out), daemon=True).start()

    def say(line, answers=True):
        chat.stdin.write((line + "\n").encode())
        chat.stdin.flush()
        if not answers:
            return None
        try:
            return out.get(timeout=30)
        except queue.Empty:
            return None

    try:
        say("#mode zr2")
        check("0→3" in (say("#CNT 3") or ""), "console: a counter before the database stops")
        subprocess.run([CTL, "stop"], check=True)
        check(health(port) == 503, "/healthz is 503 while the database is down")
        say("/join #d" + RUN, answers=False)
        check(say("2d6") == UNAVAILABLE, "console: a roll in a channel not read before says the store is unavailable")
        say("/join #c" + RUN, answers=False)
        check(say("#CNT 1") == UNAVAILABLE, "console: a change says the store is unavailable")
        subprocess.run([CTL, "start"], check=True)
        say("/join #d" + RUN, answers=False)
        answer = until(lambda: (lambda a: a if a != UNAVAILABLE else None)(say("2d6")))
        check(answer is not None and re.match(ROLL_2D6.format(name="taro"), answer),
              f"console: answers normally once the database is back ({answer})")
        say("/join #c" + RUN, answers=False)
        check("3→4" in (say("#CNT 1") or ""), "console: the counter holds what was answered, and changes again")
        check(until(lambda: health(port) == 200), "/healthz is 200 again once the database is back")
    finally:
        chat.stdin.close()
        chat.wait(timeout=10)
        service.terminate()
        service.wait(timeout=10)


class Irc:
    def __init__(self, port, nick):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.sock.settimeout(0.5)  # wait() looks at its deadline between reads
        self.buffer = b""
        self.send(f"NICK {nick}")
        self.send(f"USER {nick} 0 * :{nick}")
        self.wait(lambda words: len(words) > 1 and words[1] == "001")

    def send(self, line):
        self.sock.sendall((line + "\r\n").encode())

    def line(self):
        while b"\r\n" not in self.buffer:
            data = self.sock.recv(4096)
            if not data:
                raise ConnectionError("the IRC server closed the connection")
            self.buffer += data
        raw, self.buffer = self.buffer.split(b"\r\n", 1)
        text = raw.decode("utf-8", "replace")
        if text.startswith("PING"):
            self.send("PONG" + text[4:])
        return text

    def wait(self, test, deadline=30):
        """The first line whose words pass test, or None at the deadline."""
        end = time.monotonic() + deadline
        while time.monotonic() < end:
            try:
                text = self.line()
            except socket.timeout:
                continue
            if test(text.split(" ")):
                return text
        return None


def notice_in(channel):
    return lambda words: len(words) > 3 and words[1] == "NOTICE" and words[2] == channel


def irc_bot(folder, state):
    if not os.access(NGIRCD, os.X_OK):
        print("ngircd is not installed (Debian package ngircd)", flush=True)
        if os.environ.get("CI") == "true":
            failures.append("the IRC part cannot run")
        return
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    config = os.path.join(folder, "ngircd.conf")
    with open(config, "w") as f:
        f.write(f"[Global]\nName = irc.zr2.test\nInfo = store test\nListen = 127.0.0.1\nPorts = {port}\n"
                f"PidFile = {folder}/ngircd.pid\n[Limits]\nMaxConnectionsIP = 0\nMaxPenaltyTime = 0\n"
                "[Options]\nPAM = no\nIdent = no\nDNS = no\n")
    server = subprocess.Popen([NGIRCD, "-n", "-f", config], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bot = None
    try:
        def accepts():
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return True
            except OSError:
                return False
        check(until(accepts, 10), "ngircd accepts connections")
        before, after = "#i" + RUN, "#j" + RUN
        bot = subprocess.Popen([ZR2CHAT, "--lib", LIBRARY, "--state-dir", state, "--store", URI, "--irc",
                                f"127.0.0.1:{port}", "--irc-nick", "storebot", "--irc-channel",
                                before[1:] + "," + after[1:]], stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(folder, "bot.log"), "w"))
        player = Irc(port, "hana")
        for channel in (before, after):
            player.send(f"JOIN {channel}")
        # The bot is in both channels once NAMES lists it in each.
        for channel in (before, after):
            def bot_in():
                player.send(f"NAMES {channel}")
                return player.wait(lambda w: len(w) > 1 and w[1] == "353" and re.search(r"[ :@+]storebot( |$)", " ".join(w)), 2)
            check(until(bot_in, 30), f"the bot is in {channel}")

        def say(channel, text):
            player.send(f"PRIVMSG {channel} :{text}")
            found = player.wait(notice_in(channel))
            return found.split(" :", 1)[1] if found else None

        check("0→2" in (say(before, "#CNT 2") or ""), "IRC bot: a counter before the database stops")
        subprocess.run([CTL, "stop"], check=True)
        check(say(after, "2d6") == UNAVAILABLE, "IRC bot: a roll in a channel not read before says the store is unavailable")
        check(say(before, "#CNT 1") == UNAVAILABLE, "IRC bot: a change says the store is unavailable")
        subprocess.run([CTL, "start"], check=True)
        answer = until(lambda: (lambda a: a if a != UNAVAILABLE else None)(say(after, "2d6")))
        check(answer is not None and re.search(ROLL_2D6.format(name="hana"), answer), f"IRC bot: answers normally once the database is back ({answer})")
        check("2→3" in (say(before, "#CNT 1") or ""), "IRC bot: the counter changes again")
    finally:
        if bot is not None:
            bot.terminate()
            bot.wait(timeout=10)
        server.terminate()
        server.wait(timeout=10)


def main():
    with tempfile.TemporaryDirectory() as folder:
        state = os.path.join(folder, "state")
        console(folder, state)
        irc_bot(folder, state)
    if failures:
        print(f"{len(failures)} failed", flush=True)
        sys.exit(1)


main()
