"""A loopback port of 20000-32000 that nothing listens on now: below the ephemeral range
(32768-60999), where a client socket, such as one of an instance reconnecting to a stopped server,
could be holding the port when it is wanted again. Run, it prints one."""
import random
import socket


def free_port():
    while True:
        port = random.randint(20000, 32000)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
        return port


if __name__ == "__main__":
    print(free_port())
