#!/usr/bin/env python3
"""The Windows programs against the Linux ones, on loopback: strell.exe under Wine with the Linux
strell-gateway, and the Linux strell with strell-gateway.exe under Wine, under each cipher. Each case
sends bytes through strell's SOCKS5 listener to an echo server of the test's own, both found by name
through a DNS server of the test's own, and checks that the same bytes come back, that both sides write the session's record under one logId with the byte
counts, and that strell's control endpoint answers. Last, the Windows programs refuse what their build
leaves out (--global, --redis) at start, by name.

Usage: interop_test.py LINUX_BUILD_DIR WINDOWS_BUILD_DIR
"""
import json
import os
import random
import socket
import struct
import subprocess
import sys
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE_RUN = os.path.join(ROOT, "scripts", "wine_run.sh")
TOKEN = "interop-" + os.urandom(6).hex()  # reaches the programs through their environment only
PAYLOAD_BYTES = 3 * 1024 * 1024 + 17  # not a multiple of any buffer or record size
GATEWAY_NAME, ECHO_NAME = "gateway.interop.test", "echo.interop.test"
# The greeting, and CONNECT to a domain name.
SOCKS5_REQUEST_BYTES = 3 + 4 + 1 + len(ECHO_NAME) + 2
START_TIMEOUT = 90  # Wine starts a program in seconds, not milliseconds


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Program:
    """A started program whose standard error is collected line by line."""

    def __init__(self, args, env):
        self.args = args
        self.lines = []
        self.cond = threading.Condition()
        full_env = dict(os.environ)
        full_env.update(env)
        self.proc = subprocess.Popen(args, env=full_env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stderr:
            with self.cond:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\r\n"))
                self.cond.notify_all()

    def wait_for(self, text, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while not any(text in line for line in self.lines):
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    return False
                self.cond.wait(min(left, 0.5))
            return True

    def records(self):
        with self.cond:
            return [json.loads(line[line.index("{"):]) for line in self.lines if '"logId"' in line]

    def stderr(self):
        with self.cond:
            return "\n".join(self.lines)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class EchoServer:
    """Sends back whatever each connection sends, until the connection's sender half-closes."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._echo, args=(conn,), daemon=True).start()

    @staticmethod
    def _echo(conn):
        with conn:
            while data := conn.recv(65536):
                conn.sendall(data)
            conn.shutdown(socket.SHUT_WR)

    def close(self):
        self.sock.close()


class FakeDns:
    """Answers A queries for its names with 127.0.0.1 and every other query with no address, over UDP,
    so that the programs' own resolver (c-ares, and on Windows its socket waits) does the lookups."""

    def __init__(self, names):
        self.names = names
        self.queries = {}
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.address = "127.0.0.1:%d" % self.sock.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                query, peer = self.sock.recvfrom(512)
            except OSError:
                return
            labels, i = [], 12
            while query[i]:
                labels.append(query[i + 1:i + 1 + query[i]].decode())
                i += 1 + query[i]
            qtype = struct.unpack(">H", query[i + 1:i + 3])[0]
            question = query[12:i + 5]
            name = ".".join(labels).lower()
            self.queries[name] = self.queries.get(name, 0) + 1
            answers = b""
            if name in self.names and qtype == 1:
                answers = b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 60, 4) + socket.inet_aton("127.0.0.1")
            header = query[:2] + struct.pack(">HHHHH", 0x8180, 1, 1 if answers else 0, 0, 0)
            self.sock.sendto(header + question + answers, peer)

    def close(self):
        self.sock.close()


def socks5_connect(proxy_port, target_port):
    s = socket.create_connection(("127.0.0.1", proxy_port), timeout=30)
    s.sendall(b"\x05\x01\x00")
    assert s.recv(2) == b"\x05\x00", "no-authentication method refused"
    name = ECHO_NAME.encode()
    s.sendall(b"\x05\x01\x00\x03" + bytes([len(name)]) + name + struct.pack(">H", target_port))
    reply = b""
    while len(reply) < 10:
        chunk = s.recv(10 - len(reply))
        assert chunk, "proxy closed during CONNECT"
        reply += chunk
    assert reply[1] == 0, f"CONNECT failed with reply {reply[1]}"
    return s


def echo_through(proxy_port, target_port, payload):
    s = socks5_connect(proxy_port, target_port)
    received = bytearray()

    def send():
        s.sendall(payload)
        s.shutdown(socket.SHUT_WR)

    sender = threading.Thread(target=send)
    sender.start()
    while chunk := s.recv(65536):
        received += chunk
    sender.join()
    s.close()
    return bytes(received)


def run_case(name, strell_cmd, gateway_cmd, aead, echo, dns):
    gateway_port, proxy_port, ctl_port = free_port(), free_port(), free_port()
    # strell looks up the gateway's name, the gateway the echo server's: each side's resolver is used.
    env = {"STRELL_NAME_SERVERS": dns.address}
    if aead:
        env["strell_next_cipher"] = "true"
    gateway = Program(gateway_cmd + ["--listen", f"127.0.0.1:{gateway_port}", "--stats-interval", "0"],
                      dict(env, strell_gateway_tokens=TOKEN))
    client = None
    try:
        if not gateway.wait_for("Embeded socks5 server start", START_TIMEOUT):
            raise AssertionError("gateway did not start:\n" + gateway.stderr())
        client = Program(strell_cmd + ["-o", "interop", "-r", f"{GATEWAY_NAME}:{gateway_port}", "-l",
                                       f"127.0.0.1:{proxy_port}", "--ctl-addr", f"127.0.0.1:{ctl_port}"],
                         dict(env, strell_auth_token=TOKEN))
        if not client.wait_for("local listen addr", START_TIMEOUT):
            raise AssertionError("strell did not start:\n" + client.stderr())

        payload = random.Random(name).randbytes(PAYLOAD_BYTES)
        back = echo_through(proxy_port, echo.port, payload)
        assert back == payload, f"{len(back)} bytes came back of {len(payload)}, or other bytes"

        assert client.wait_for('"logId"', 30), "no session record from strell:\n" + client.stderr()
        assert gateway.wait_for('"logId"', 30), "no session record from the gateway:\n" + gateway.stderr()
        c, g = client.records()[0], gateway.records()[0]
        assert c["logId"] == g["logId"] and len(c["logId"]) == 32, (c, g)
        # inBytes counts what the application sent, its SOCKS5 greeting and request included.
        assert c["stats"]["inBytes"] == SOCKS5_REQUEST_BYTES + PAYLOAD_BYTES, c
        assert c["stats"]["outBytes"] == PAYLOAD_BYTES, c

        with urllib.request.urlopen(f"http://127.0.0.1:{ctl_port}/signal?action=status", timeout=30) as answer:
            body = answer.read().decode()
        assert body == "running", body
        assert dns.queries.get(GATEWAY_NAME) and dns.queries.get(ECHO_NAME), dns.queries
        assert TOKEN not in client.stderr() and TOKEN not in gateway.stderr(), "a token in a log line"
    finally:
        if client:
            client.stop()
        gateway.stop()


def check_refusals(strell_win, gateway_win):
    """What the Windows build leaves out is refused at start, by name, with status 1."""
    cases = [
        (strell_win + ["-o", "o", "-r", "127.0.0.1:9", "-l", f"127.0.0.1:{free_port()}", "--global"],
         {"strell_auth_token": TOKEN}, ["--global is not available", "Wintun"]),
        (gateway_win + ["--listen", f"127.0.0.1:{free_port()}", "--redis", "redis://127.0.0.1:9"],
         {"strell_gateway_tokens": TOKEN}, ["--redis is not available"]),
    ]
    for args, env, words in cases:
        done = subprocess.run(args, env=dict(os.environ, **env), stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=START_TIMEOUT)
        err = done.stderr.decode("utf-8", "replace")
        assert done.returncode == 1, f"{args[-1]}: status {done.returncode}\n{err}"
        for w in words:
            assert w in err, f"{args[-1]}: no {w!r} in\n{err}"


def main():
    linux, windows = (os.path.abspath(d) for d in sys.argv[1:3])
    strell_lin = [os.path.join(linux, "app/strell/strell")]
    gateway_lin = [os.path.join(linux, "app/strell-gateway/strell-gateway")]
    strell_win = [WINE_RUN, os.path.join(windows, "app/strell/strell.exe")]
    gateway_win = [WINE_RUN, os.path.join(windows, "app/strell-gateway/strell-gateway.exe")]
    cases = [
        ("windows-strell/linux-gateway/table", strell_win, gateway_lin, False),
        ("windows-strell/linux-gateway/aead", strell_win, gateway_lin, True),
        ("linux-strell/windows-gateway/table", strell_lin, gateway_win, False),
        ("linux-strell/windows-gateway/aead", strell_lin, gateway_win, True),
    ]
    cases.append(("windows refuses what it leaves out", strell_win, gateway_win, None))
    echo = EchoServer()
    dns = FakeDns({GATEWAY_NAME, ECHO_NAME})
    passed = failed = 0
    for name, strell_cmd, gateway_cmd, aead in cases:
        started = time.monotonic()
        try:
            if aead is None:
                check_refusals(strell_cmd, gateway_cmd)
            else:
                run_case(name, strell_cmd, gateway_cmd, aead, echo, dns)
            passed += 1
            print(f"ok   {name} ({time.monotonic() - started:.1f} s)", flush=True)
        except Exception as e:  # one case's failure is reported, and the others still run
            failed += 1
            print(f"FAIL {name}: {e}", flush=True)
    echo.close()
    dns.close()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
