"""A TCP proxy in front of a PostgreSQL server that cuts connections at COMMIT.

It reads the client's side of the protocol message by message. While armed, every `every`-th
COMMIT (a simple query, or a Parse of one followed by its Sync) ends the connection: in turn before
the COMMIT is passed on (the server rolls the transaction back) and right after it is (the server
commits, and its answer never arrives). Counts of both are in cut_before and cut_after.
With silence set, every armed COMMIT is cut after it is passed on, and for that many seconds
afterwards new connections are taken but never answered, as by a server out of reach.
"""
import socket
import struct
import threading
import time

# Untyped messages before the startup message: SSL and GSS encryption requests.
_NEGOTIATION = (80877103, 80877104)


def _read(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def _is_commit(sql):
    return sql.rstrip(b"\0").strip().rstrip(b";").strip().upper() in (b"COMMIT", b"END", b"COMMIT TRANSACTION")


class CommitCutter:
    def __init__(self, server_port, every=3):
        self.server_port = server_port
        self.every = every
        self.armed = False
        self.silence = 0
        self._silent_until = 0
        self._held = []
        self.cut_before = 0
        self.cut_after = 0
        self._commits = 0
        self._lock = threading.Lock()
        self._listener = socket.socket()
        self._listener.bind(("127.0.0.1", 0))  # held for the whole run: no other program can take it
        self._listener.listen(128)
        self.port = self._listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            if time.monotonic() < self._silent_until:
                self._held.append(client)
                continue
            server = socket.create_connection(("127.0.0.1", self.server_port))
            threading.Thread(target=self._pump, args=(server, client), daemon=True).start()
            threading.Thread(target=self._client_side, args=(client, server), daemon=True).start()

    @staticmethod
    def _cut(*sockets):
        for sock in sockets:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            sock.close()

    def _pump(self, source, target):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                target.sendall(data)
        except OSError:
            pass
        self._cut(source, target)

    def _decide(self):
        """None to pass the COMMIT on, else "before" or "after"."""
        with self._lock:
            if not self.armed:
                return None
            if self.silence:
                self.cut_after += 1
                self._silent_until = time.monotonic() + self.silence
                return "after"
            self._commits += 1
            if self._commits % self.every:
                return None
            before = (self._commits // self.every) % 2 == 1
            if before:
                self.cut_before += 1
            else:
                self.cut_after += 1
            return "before" if before else "after"

    def _client_side(self, client, server):
        try:
            while True:  # negotiation, then the startup message
                header = _read(client, 8)
                length, code = struct.unpack("!ii", header)
                server.sendall(header + _read(client, length - 8))
                if code not in _NEGOTIATION:
                    break
            pending = None  # a Parse of COMMIT waiting for its Sync
            while True:
                kind = _read(client, 1)
                length = struct.unpack("!i", _read(client, 4))[0]
                message = kind + struct.pack("!i", length) + _read(client, length - 4)
                cut = None
                if kind == b"Q" and _is_commit(message[5:]):
                    cut = self._decide()
                elif kind == b"P" and _is_commit(message[5:].split(b"\0", 2)[1]):
                    pending = self._decide()
                    cut = "before" if pending == "before" else None
                elif kind == b"S" and pending == "after":
                    cut = "after"
                if cut == "before":
                    break
                server.sendall(message)
                if cut == "after":
                    break
        except (OSError, ConnectionError, IndexError):
            pass
        self._cut(client, server)

    def close(self):
        self._listener.close()
        self._cut(*self._held)
