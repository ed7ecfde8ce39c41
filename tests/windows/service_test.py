#!/usr/bin/env python3
"""strell.exe as a Windows service under Wine's service manager, in a Wine prefix of its own: install
(the token moved off the command line into a file only the system and administrators may open),
start, a byte-exact transfer through the SOCKS5 listener to the Linux strell-gateway with the session
record in the service's log, stop, the control endpoint's exit reported as a stop and not a crash, a
start that fails (its listen address taken) reported with strell's exit status and its reason logged,
and remove, which leaves nothing behind.

Usage: service_test.py LINUX_BUILD_DIR WINDOWS_BUILD_DIR
"""
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

from interop_test import ECHO_NAME, GATEWAY_NAME, START_TIMEOUT, WINE_RUN, EchoServer, FakeDns, Program, \
    echo_through, free_port

TOKEN = "service-" + os.urandom(6).hex()
PREFIX = os.environ.get("STRELL_SERVICE_WINEPREFIX", f"/tmp/strell-wine-service-{os.getuid()}")
WINE_ENV = dict(os.environ, STRELL_WINEPREFIX=PREFIX, WINEPREFIX=PREFIX)


def wine(*args, check=None):
    """Runs a Windows program in the test's prefix; (status, standard output + error)."""
    done = subprocess.run([WINE_RUN, *args], env=WINE_ENV, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=START_TIMEOUT)
    text = (done.stdout + done.stderr).decode("utf-8", "replace")
    if check is not None:
        assert done.returncode == check, f"{args}: status {done.returncode}, wanted {check}\n{text}"
    return done.returncode, text


def wait_for_state(strell, wanted, timeout=START_TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        _, text = wine(strell, "service", "status")
        if wanted in text:
            return text
        assert time.monotonic() < deadline, f"service never {wanted!r}; last: {text}"
        time.sleep(0.5)


def image_path():
    _, text = wine("reg", "query", r"HKLM\System\CurrentControlSet\Services\strell", "/v", "ImagePath", check=0)
    return text


def main():
    linux, windows = (os.path.abspath(d) for d in sys.argv[1:3])
    # A folder of its own: a service runs in its executable's folder and writes strell.log there.
    folder = tempfile.mkdtemp(prefix="strell-service-")
    strell = os.path.join(folder, "strell.exe")
    shutil.copy(os.path.join(windows, "app/strell/strell.exe"), strell)
    log = os.path.join(folder, "strell.log")
    token_file = os.path.join(PREFIX, "drive_c/ProgramData/strell/token")

    # Wine ends its service manager, and the services, when its last program ends: keep it up.
    os.makedirs(PREFIX, exist_ok=True)
    quiet = dict(env=WINE_ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-k"], timeout=60, **quiet)  # the prefix is this test's: an earlier run's
    # A new prefix is made first, under a server that ends when the prefix is made, so that the prefix's
    # registry is on disk before the persistent server holds it: made under that one, the first service
    # commands found a second, half-made service manager.
    subprocess.run([WINE_RUN, "cmd", "/c", "exit"], timeout=300, **quiet)
    subprocess.run(["wineserver", "-w"], timeout=60, **quiet)
    subprocess.run(["wineserver", "-p"], check=True, **quiet)
    # One program starts the session (its service manager) with no pipe of ours held open; two at once
    # could start two service managers.
    subprocess.run([WINE_RUN, "cmd", "/c", "exit"], timeout=300, **quiet)
    wine(strell, "service", "remove")  # an earlier run's, if one was left

    echo, dns = EchoServer(), FakeDns({GATEWAY_NAME, ECHO_NAME})
    gateway_port, proxy_port, ctl_port = free_port(), free_port(), free_port()
    gateway = Program([os.path.join(linux, "app/strell-gateway/strell-gateway"), "--listen",
                       f"127.0.0.1:{gateway_port}", "--stats-interval", "0"],
                      {"strell_gateway_tokens": TOKEN, "STRELL_NAME_SERVERS": dns.address})
    steps = 0
    try:
        assert gateway.wait_for("Embeded socks5 server start", START_TIMEOUT), gateway.stderr()
        status, text = wine(strell, "service", "status")
        assert status == 1 and "not installed" in text, text

        wine(strell, "service", "install", "-t", TOKEN, "-o", "svc", "-r", f"127.0.0.1:{gateway_port}", "-l",
             f"127.0.0.1:{proxy_port}", "--ctl-addr", f"127.0.0.1:{ctl_port}", check=0)
        path = image_path()
        assert TOKEN not in path and r"C:\ProgramData\strell\token" in path, path
        with open(token_file) as f:
            assert f.read() == TOKEN
        status, text = wine(strell, "service", "install", "-t", TOKEN, "-o", "svc", "-r", "127.0.0.1:1", "-l", ":2")
        assert status == 1 and "installed already" in text, text
        steps += 1

        # Started (Wine's manager may have started it already, as it starts with the system): running only
        # once its listeners are up, so the first connection is served.
        wine("sc", "start", "strell")
        wait_for_state(strell, "running")
        payload = random.Random(1).randbytes(1024 * 1024 + 3)
        assert echo_through(proxy_port, echo.port, payload) == payload
        deadline = time.monotonic() + 30
        while '"logId"' not in open(log).read():
            assert time.monotonic() < deadline, "no session record in strell.log"
            time.sleep(0.2)
        assert TOKEN not in open(log).read(), "the token in the service's log"
        wine("sc", "stop", "strell")
        assert wait_for_state(strell, "stopped").strip().endswith("stopped"), "stop reported as a failure"
        steps += 1

        # The control endpoint's exit ends the process; the manager hears a stop, status 0.
        wine("sc", "start", "strell")
        wait_for_state(strell, "running")
        with urllib.request.urlopen(f"http://127.0.0.1:{ctl_port}/signal?action=exit", timeout=30) as answer:
            answer.read()
        text = wait_for_state(strell, "stopped")
        assert text.strip().endswith("service strell: stopped"), text
        steps += 1

        # A start that fails: the listen address is taken.
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", proxy_port))
            taken.listen()
            wine("sc", "start", "strell")
            text = wait_for_state(strell, "stopped (exit status 1)")
        assert "listen" in open(log).read().splitlines()[-1], open(log).read()
        steps += 1

        wine(strell, "service", "remove", check=0)
        status, text = wine(strell, "service", "status")
        assert status == 1 and "not installed" in text, text
        assert not os.path.exists(token_file), "the token file outlived the service"
        steps += 1
        print(f"ok   service: install, start, transfer, stop, exit, failed start, remove ({steps} steps)")
        return 0
    except Exception as e:
        print(f"FAIL service (after {steps} steps): {e}\n--- strell.log:\n" +
              (open(log).read() if os.path.exists(log) else "(none)"), flush=True)
        return 1
    finally:
        wine(strell, "service", "remove")
        gateway.stop()
        echo.close()
        dns.close()
        subprocess.run(["wineserver", "-k"], **quiet)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
