#!/usr/bin/env python3
"""Clients for the web service's load run that wrk cannot be: many rooms made in turn, a burst of
connections opened at once, and one ordinary client among clients that send a byte a second.

    http_clients.py fill PORT ROOMS            make ROOMS rooms (#CNT 1 in each)
    http_clients.py burst PORT CONNECTIONS     open them all at once, one roll each
    http_clients.py slow PORT SLOW SECONDS     SLOW trickling clients; one client rolls meanwhile

Each prints one line of figures; latencies are in milliseconds.
"""
import asyncio
import sys
import time

ROLL = "/v2/game_system/ZR2/roll?command=2d6%2B3"


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))] if ordered else float("nan")


async def request(reader, writer, path):
    """One GET on an open connection; the status, or None when the server closed it."""
    writer.write(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
    await writer.drain()
    head = await reader.readuntil(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1])
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    await reader.readexactly(length)
    return status


async def fill(port, rooms):
    failures = 0

    async def worker(first):
        nonlocal failures
        reader, writer = await asyncio.open_connection("127.0.0.1", port)
        for room in range(first, rooms, 16):
            if await request(reader, writer, f"/v2/game_system/ZR2/roll?command=%23CNT%201&room=load{room}") != 200:
                failures += 1
        writer.close()

    started = time.monotonic()
    await asyncio.gather(*(worker(first) for first in range(16)))
    print(f"rooms made: {rooms} in {time.monotonic() - started:.1f} s; failed: {failures}")
    return failures == 0


async def burst(port, connections):
    latencies, failures = [], 0

    async def one():
        nonlocal failures
        started = time.monotonic()
        try:
            reader, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), 30)
            status = await asyncio.wait_for(request(reader, writer, ROLL), 30)
            writer.close()
            if status != 200:
                failures += 1
                return
            latencies.append((time.monotonic() - started) * 1000)
        except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
            failures += 1

    await asyncio.gather(*(one() for _ in range(connections)))
    print(f"burst of {connections}: answered {len(latencies)}, failed {failures}; "
          f"p50 {percentile(latencies, 0.5):.1f} ms, p99 {percentile(latencies, 0.99):.1f} ms, "
          f"max {max(latencies, default=float('nan')):.1f} ms")
    return failures == 0, percentile(latencies, 0.99)


async def slow(port, count, seconds):
    stop = asyncio.Event()

    async def trickle():
        # A request line and then a header, one byte a second; when the server cuts the client off,
        # it comes back.
        while not stop.is_set():
            try:
                _, writer = await asyncio.open_connection("127.0.0.1", port)
                writer.write(f"GET {ROLL} HTTP/1.1\r\n".encode())
                for byte in b"X-Slow: " + b"a" * 1000:
                    if stop.is_set():
                        break
                    writer.write(bytes([byte]))
                    await writer.drain()
                    await asyncio.sleep(1)
                writer.close()
            except OSError:
                await asyncio.sleep(0.1)

    tasks = [asyncio.create_task(trickle()) for _ in range(count)]
    await asyncio.sleep(1)  # every slow client connected and holding its request open
    latencies, failures = [], 0
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        started = time.monotonic()
        try:
            status = await asyncio.wait_for(request(reader, writer, ROLL), 10)
        except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
            status = None
        if status != 200:
            failures += 1
            writer.close()
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
            continue
        latencies.append((time.monotonic() - started) * 1000)
        await asyncio.sleep(0.01)
    writer.close()
    stop.set()
    for task in tasks:
        task.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)
    print(f"among {count} slow clients: {len(latencies)} rolls, failed {failures}; "
          f"p50 {percentile(latencies, 0.5):.2f} ms, p99 {percentile(latencies, 0.99):.2f} ms")
    return failures == 0, percentile(latencies, 0.99)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    what, port = sys.argv[1], int(sys.argv[2])
    if what == "fill":
        ok = asyncio.run(fill(port, int(sys.argv[3])))
    elif what == "burst":
        ok, p99 = asyncio.run(burst(port, int(sys.argv[3])))
        print(f"p99_ms={p99:.1f}")
    elif what == "slow":
        ok, p99 = asyncio.run(slow(port, int(sys.argv[3]), float(sys.argv[4])))
        print(f"p99_ms={p99:.2f}")
    else:
        sys.exit(__doc__)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
