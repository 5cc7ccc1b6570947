#!/usr/bin/env python3
"""Two instances of the web service sharing their rooms in one PostgreSQL database (run under
with-postgres.sh, which gives ZR2_POSTGRES_URI and ZR2_POSTGRES_CTL):

    instances_test.py ZR2CHAT LIBRARY [NGINX_CONFIG]

- counters written through both instances at once lose nothing;
- a room's change through one instance is seen by the other at its next request;
- a change held up over 2 s is 503, and not made;
- an instance killed with SIGKILL under load loses no change it answered;
- the database stopped under load: changes 503, rolls outside the rooms 200, and both instances
  work again within 5 s of its start, without a restart;
- the database frozen with SIGSTOP for 10 s under load: changes 503 within 2.5 s, rolls outside the
  rooms answered within 50 ms (twice the slowest before it on a busy machine), and all normal within 1 s of SIGCONT;
- connections cut at COMMIT (commit_cutter.py): every 200 kept, every 503 store unavailable not
  kept, and with the server out of reach after the cut, 503 outcome unknown;
- through nginx in front of both (with the config of deploy/), when nginx is installed; under
  CI=true it must be.
"""
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

from commit_cutter import CommitCutter
from checks import check, failures
from free_port import free_port

ZR2CHAT, LIBRARY = sys.argv[1], sys.argv[2]
NGINX_CONFIG = sys.argv[3] if len(sys.argv) > 3 else None
URI = os.environ["ZR2_POSTGRES_URI"]
CTL = os.environ["ZR2_POSTGRES_CTL"]
RUN = str(int(time.time() * 1000))  # rooms of this run only


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("timed out waiting for " + what)
        time.sleep(0.01)


def psql(sql):
    return subprocess.run(["psql", "-qtA", URI, "-c", sql], check=True, capture_output=True, text=True).stdout.strip()


class Instance:
    def __init__(self, folder, name, store=URI):
        self.store = store
        self.folder = os.path.join(folder, name)
        os.makedirs(self.folder)
        shutil.copy(LIBRARY, self.folder)
        self.log = os.path.join(self.folder, "server.log")
        self.starts = 0
        self.start()

    def start(self):
        with open(self.log, "a") as log:
            self.process = subprocess.Popen(
                [ZR2CHAT, "--lib", os.path.join(self.folder, os.path.basename(LIBRARY)), "--http", "127.0.0.1:0",
                 "--store", self.store], stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            # The log is kept over restarts: the last port is this start's.
            found = re.findall(r"serving http://127\.0\.0\.1:(\d+)/", open(self.log).read())
            if len(found) > self.starts:
                self.port = int(found[-1])
                self.starts += 1
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError("the instance did not start:\n" + open(self.log).read())

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(10)


class Client:
    """One keep-alive connection; answers as (status, body), (0, None) when the connection failed."""

    def __init__(self, port):
        self.port = port
        self.connection = None

    def roll(self, command, room=None, system="ZR2"):
        query = {"command": command}
        if room is not None:
            query["room"] = room
        path = f"/v2/game_system/{system}/roll?" + urllib.parse.urlencode(query, quote_via=urllib.parse.quote)
        try:
            if self.connection is None:
                self.connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
            self.connection.request("GET", path)
            response = self.connection.getresponse()
            body = response.read()
            return response.status, json.loads(body) if body else None
        except (OSError, http.client.HTTPException, ValueError):
            self.connection = None
            return 0, None


def counter(port, room):
    """The room's counter as #CNT 0 reads it."""
    status, body = Client(port).roll("#CNT 0", room)
    found = re.match(r"0 （カウンタ：(-?\d+)→", body["text"]) if status == 200 and body else None
    return int(found.group(1)) if found else None


def in_threads(count, work):
    threads = [threading.Thread(target=work, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def counters_lose_nothing(a, b):
    room = "count" + RUN
    statuses = []

    def client(i):
        c = Client((a, b)[i % 2].port)
        statuses.extend(c.roll("#CNT 1", room)[0] for _ in range(300))

    started = time.monotonic()
    in_threads(8, client)
    seconds = time.monotonic() - started
    print(f"     8 clients x 300 #CNT 1 over two instances: {2400 / seconds:.0f} a second")
    check(statuses.count(200) == 2400, "every #CNT 1 of 8 clients x 300 is answered 200")
    check((counter(a.port, room), counter(b.port, room)) == (2400, 2400), "the counter reads 2400 through either instance")


def changes_seen_by_the_other(a, b):
    room = "table" + RUN
    status, body = Client(a.port).roll("bot !dice_off", room)
    check(status == 200, "the bot turned off in a room through one instance")
    status, body = Client(b.port).roll("2d6", room)
    check(status == 400 and body["reason"] == "unsupported command", "the other instance sees it off at once")
    Client(b.port).roll("bot !dice_on", room)
    check(Client(a.port).roll("2d6", room)[0] == 200, "turned on again through the other, seen by the first")


def a_change_over_its_time_is_503(a):
    room = "slow" + RUN
    c = Client(a.port)
    check(c.roll("#CNT 1", room)[0] == 200, "a room counts before its rows are held elsewhere")
    holder = subprocess.Popen(["psql", "-q", URI, "-c",
                               "BEGIN; LOCK TABLE zr2_entries IN EXCLUSIVE MODE; SELECT pg_sleep(4); COMMIT"],
                              stdout=subprocess.DEVNULL)
    wait_for(lambda: psql("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation"
                          " WHERE c.relname = 'zr2_entries' AND l.mode = 'ExclusiveLock' AND l.granted") == "1",
             10, "psql's lock on zr2_entries")
    started = time.monotonic()
    status, body = c.roll("#CNT 1", room)
    waited = time.monotonic() - started
    check(status == 503 and body["reason"] == "store unavailable" and 1.5 < waited < 3.5,
          f"a change held up over 2 s is 503 ({status} after {waited:.1f} s)")
    check(c.roll("2d6")[0] == 200, "a roll outside the rooms still answers meanwhile")
    holder.wait(10)
    check(c.roll("#CNT 1", room)[1]["text"] == "1 （カウンタ：1→2）", "the room counts again, the 503 not counted")


def kill_loses_nothing_answered(folder, a, b):
    room = "kill" + RUN
    answered = []
    stop = threading.Event()

    def client(i):
        c = Client((a, b)[i % 2].port)
        while not stop.is_set():
            status, _ = c.roll("#CNT 1", room)
            if status == 200:
                answered.append(i)
            elif status == 0 and i % 2 == 0:
                return  # its instance is gone

    threads = [threading.Thread(target=client, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    wait_for(lambda: len(answered) >= 40, 30, "changes before the kill")
    a.process.send_signal(signal.SIGKILL)
    a.process.wait()
    after_kill = len(answered)
    wait_for(lambda: len(answered) >= after_kill + 20, 30, "changes through the other instance after the kill")
    stop.set()
    for thread in threads:
        thread.join()
    value = counter(b.port, room)
    # Changes committed but not answered (at most one a client of the killed instance) may be there too.
    check(value is not None and len(answered) <= value <= len(answered) + 4,
          f"after SIGKILL under load every answered change is kept ({len(answered)} answered, counter {value})")
    a.start()


class MixedLoad:
    """Four clients counting in a room and four rolling outside the rooms, over both instances, each
    request kept in results[kind] as (began, ended, status, reason) until stop()."""

    def __init__(self, a, b, room):
        self.results = {"room": [], "roll": []}
        self.done = threading.Event()
        self.threads = [threading.Thread(target=self.client, args=((a, b)[i % 2], room, "room" if i < 4 else "roll"))
                        for i in range(8)]
        for thread in self.threads:
            thread.start()
        wait_for(lambda: sum(1 for r in self.results["room"] if r[2] == 200) >= 8, 10, "changes before the fault")

    def client(self, instance, room, kind):
        c = Client(instance.port)
        while not self.done.is_set():
            began = time.monotonic()
            status, body = c.roll("#CNT 1", room) if kind == "room" else c.roll("2d6")
            self.results[kind].append((began, time.monotonic(), status, body.get("reason") if body else None))
            time.sleep(0.01)  # pacing only

    def stop(self):
        self.done.set()
        for thread in self.threads:
            thread.join()


def database_stopped_and_started(a, b):
    room = "outage" + RUN
    for instance in (a, b):  # each instance has rolled outside the rooms before
        Client(instance.port).roll("2d6")
    load = MixedLoad(a, b, room)
    results = load.results

    def answered_after(kind, moment):
        return [r for r in results[kind] if r[0] > moment]

    subprocess.run([CTL, "stop"], check=True)
    stopped = time.monotonic()
    # The outage lasts until each kind has been answered a few times from start to end within it.
    wait_for(lambda: len(answered_after("room", stopped)) >= 8 and len(answered_after("roll", stopped)) >= 8,
             30, "requests while the database is down")
    subprocess.run([CTL, "start"], check=True)
    started = time.monotonic()
    wait_for(lambda: any(r[2] == 200 for r in answered_after("room", started)), 30, "a change after the start")
    back = min(r[0] for r in answered_after("room", started) if r[2] == 200)
    wait_for(lambda: len(answered_after("room", back)) >= 8, 30, "changes after the first one made again")
    load.stop()
    # A change begun before the stop may answer 503 outcome unknown; one begun in the outage cannot.
    down = [r for r in results["room"] if stopped < r[0] and r[1] < started]
    check(down and all(status == 503 and reason == "store unavailable" for _, _, status, reason in down),
          f"changes answer 503 store unavailable while the database is down "
          f"({len(down)}: {sorted(set((status, reason) for _, _, status, reason in down))})")
    rolls_down = [r for r in results["roll"] if stopped < r[0] and r[1] < started]
    check(rolls_down and all(status == 200 for _, _, status, _ in rolls_down),
          f"rolls outside the rooms answer 200 while it is down ({len(rolls_down)})")
    check(back - started <= 5, f"changes answer 200 again within 5 s of its start ({back - started:.1f} s)")
    after = answered_after("room", back)
    check(after and all(status == 200 for _, _, status, _ in after), "and every change after that one is 200")
    check(a.process.poll() is None and b.process.poll() is None, "neither instance stopped")
    answered = sum(1 for _, _, status, _ in results["room"] if status == 200)
    check(counter(a.port, room) == answered, "the counter holds exactly the answered changes")


def database_frozen(a, b):
    room = "frozen" + RUN
    for instance in (a, b):  # each instance has rolled outside the rooms and in the room before
        check(Client(instance.port).roll("2d6")[0] == 200 and Client(instance.port).roll("#CNT 1", room)[0] == 200,
              "each instance rolls outside the rooms and counts in the room before the freeze")
    load = MixedLoad(a, b, room)
    results = load.results
    subprocess.run([CTL, "pause"], check=True)
    paused = time.monotonic()
    time.sleep(10)  # the freeze itself
    subprocess.run([CTL, "resume"], check=True)
    resumed = time.monotonic()
    wait_for(lambda: any(r[0] > resumed + 1 for r in results["room"]) and
             any(r[0] > resumed + 1 for r in results["roll"]), 10, "requests a second after the thaw")
    load.stop()

    frozen = [r for r in results["room"] if paused < r[0] and r[1] < resumed]
    check(frozen and all(status == 503 and reason in ("store unavailable", "outcome unknown")
                         for _, _, status, reason in frozen),
          f"changes while the database is frozen answer 503 ({len(frozen)})")
    slow = max((end - start for start, end, _, _ in results["room"] if paused < end < resumed), default=0)
    check(slow <= 2.5, f"every change answered during the freeze took 2.5 s at most (longest {slow:.2f} s)")
    rolls = [r for r in results["roll"] if paused < r[0] and r[1] < resumed]
    slowest = max((end - start for start, end, _, _ in rolls), default=0)
    print("     slowest rolls (ms) before the freeze:",
          sorted(round((end - start) * 1000) for start, end, _, _ in results["roll"] if end < paused)[-5:],
          "and during it:", sorted(round((end - start) * 1000) for start, end, _, _ in rolls)[-5:])
    # 50 ms, or twice the slowest before the freeze where the machine is that busy: a roll waiting on
    # the frozen database would take seconds.
    before = max((end - start for start, end, _, _ in results["roll"] if end < paused), default=0)
    bound = max(0.05, 2 * before)
    check(rolls and all(status == 200 for _, _, status, _ in rolls) and slowest <= bound,
          f"rolls outside the rooms answer 200 within {bound * 1000:.0f} ms meanwhile "
          f"({len(rolls)}, slowest {slowest * 1000:.0f} ms)")
    after = [r for r in results["room"] + results["roll"] if r[0] > resumed + 1]
    late = [(round(start - resumed, 2), round(end - start, 2), status, reason)
            for start, end, status, reason in after if status != 200]
    check(after and not late, f"every request a second after the thaw is 200 {late[:5]}")
    check(a.process.poll() is None and b.process.poll() is None, "neither instance stopped")


def cut_at_commit(folder, b):
    cutter = CommitCutter(int(urllib.parse.urlsplit(URI).port))
    parts = urllib.parse.urlsplit(URI)
    through = urllib.parse.urlunsplit(parts._replace(netloc=f"{parts.username}@127.0.0.1:{cutter.port}"))
    c = Instance(folder, "cut", through)
    try:
        cutter.armed = True
        answers = []

        def client(i):
            cl = Client(c.port)
            for n in range(i, 90, 3):
                room = f"cut{RUN}-{n}"
                status, body = cl.roll("#CNT 1", room)
                answers.append((room, status, body.get("reason") if body else None))

        in_threads(3, client)
        cutter.armed = False
        kept = {room: counter(b.port, room) for room, _, _ in answers}
        ok = [room for room, status, _ in answers if status == 200]
        lost = [room for room, status, reason in answers if status == 503 and reason == "store unavailable"]
        unknown = [room for room, status, reason in answers if status == 503 and reason == "outcome unknown"]
        print(f"     {len(answers)} changes, {cutter.cut_before} commits cut before and {cutter.cut_after} after"
              f" being passed on: {len(ok)} x 200, {len(lost)} x 503 store unavailable, {len(unknown)} x outcome unknown")
        check(len(ok) + len(lost) + len(unknown) == len(answers), "every change cut at its commit answers 200 or 503")
        check(all(kept[room] == 1 for room in ok), "every change answered 200 is kept")
        check(all(kept[room] == 0 for room in lost), "no change answered 503 store unavailable is kept")
        check(all(kept[room] in (0, 1) for room in unknown), "a change of unknown outcome is made once or not at all")
        check(cutter.cut_before > 0 and lost, "commits cut before the server had them answer 503")
        # Each failed request stopped at one cut commit: fewer failures than cuts means some commits
        # cut after reaching the server were found made, and the request went on to its 200.
        check(cutter.cut_after > 0 and len(lost) + len(unknown) < cutter.cut_before + cutter.cut_after,
              "commits cut after the server had them are found made")

        # Cut after the server had it, and the server out of reach meanwhile: the instance cannot
        # learn the outcome and says so (the change was in fact made).
        room = f"silent{RUN}"
        check(counter(b.port, room) == 0, "a room made before the silence")
        cutter.silence = 5
        cutter.armed = True
        started = time.monotonic()
        status, body = Client(c.port).roll("#CNT 1", room)
        waited = time.monotonic() - started
        cutter.armed = False
        check(status == 503 and body["reason"] == "outcome unknown" and waited <= 2.5,
              f"a commit whose fate cannot be learned in time is 503 outcome unknown ({status} {body} after {waited:.2f} s)")
        check(counter(b.port, room) == 1, "that change was in fact made")
    finally:
        c.stop()
        cutter.close()


def through_nginx(folder, a, b):
    nginx = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)
    if nginx is None:
        if os.environ.get("CI") == "true":
            check(False, "nginx is installed (Debian package nginx)")
        else:
            print("skip nginx is not installed")
        return
    config = open(NGINX_CONFIG).read()
    config = config.replace("127.0.0.1:8001", f"127.0.0.1:{a.port}").replace("127.0.0.1:8002", f"127.0.0.1:{b.port}")
    port = free_port()
    config = re.sub(r"listen\s+[^;]+;", f"listen 127.0.0.1:{port};", config)
    prefix = os.path.join(folder, "nginx")
    os.makedirs(prefix)
    user = "user nobody nogroup;" if os.getuid() == 0 else ""
    with open(os.path.join(prefix, "nginx.conf"), "w") as out:
        out.write(f"""{user}
worker_processes 1;
error_log {prefix}/error.log;
pid {prefix}/nginx.pid;
events {{ worker_connections 256; }}
http {{
  access_log off;
  client_body_temp_path {prefix}/body;
  proxy_temp_path {prefix}/proxy;
  fastcgi_temp_path {prefix}/fastcgi;
  uwsgi_temp_path {prefix}/uwsgi;
  scgi_temp_path {prefix}/scgi;
{config}
}}
""")
    process = subprocess.Popen([nginx, "-p", prefix, "-c", os.path.join(prefix, "nginx.conf"), "-g", "daemon off;"])
    try:
        for _ in range(100):
            if Client(port).roll("2d6")[0] == 200:
                break
            time.sleep(0.05)
        room = "nginx" + RUN
        statuses = []
        in_threads(4, lambda i: statuses.extend(Client(port).roll("#CNT 1", room)[0] for _ in range(100)))
        check(statuses.count(200) == 400, "400 #CNT 1 through nginx are answered 200")
        check((counter(a.port, room), counter(b.port, room), counter(port, room)) == (400, 400, 400),
              "the counter reads 400 through nginx and each instance")
    finally:
        process.terminate()
        process.wait(10)


def main():
    folder = tempfile.mkdtemp(prefix="zr2instances.")
    a = b = None
    try:
        a, b = Instance(folder, "a"), Instance(folder, "b")
        counters_lose_nothing(a, b)
        changes_seen_by_the_other(a, b)
        through_nginx(folder, a, b)
        a_change_over_its_time_is_503(a)
        kill_loses_nothing_answered(folder, a, b)
        database_stopped_and_started(a, b)
        database_frozen(a, b)
        cut_at_commit(folder, b)
    finally:
        for instance in (a, b):
            if instance is not None:
                instance.stop()
        if failures:
            for instance in (a, b):
                if instance is not None:
                    print(f"--- {instance.log}\n" + open(instance.log).read())
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
