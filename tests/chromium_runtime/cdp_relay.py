#!/usr/bin/env python3
"""Starts Debian's Chromium headless with its DevTools pipe and relays the
pipe to one TCP connection on the loopback address, byte for byte.

The Chromium-backed stand-in runtime (a Windows DLL under Wine) cannot hand
descriptors 3 and 4 to a Linux process, but it can listen on 127.0.0.1 and
start a Linux program: this is that program.

    cdp_relay.py --port N --user-data-dir DIR [chromium arguments...]

It connects to 127.0.0.1:N, then starts the browser. When the connection
closes the browser is ended; when the browser exits the connection is closed.
Either way the relay then exits.
"""
import argparse
import fcntl
import os
import signal
import socket
import subprocess
import sys
import threading

CHROMIUM = os.environ.get("TARNWICK_CHROMIUM_BINARY", "/usr/lib/chromium/chromium")


def write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def pump(read, write, done):
    """Copies bytes until the reading side ends or the writing side fails."""
    try:
        while True:
            data = read()
            if not data:
                break
            write(data)
    except OSError:
        pass
    done.set()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user-data-dir", required=True)
    parser.add_argument("--log", default=os.devnull)
    args, chromium_args = parser.parse_known_args()

    sock = socket.create_connection(("127.0.0.1", args.port), timeout=30)
    sock.settimeout(None)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    to_browser_r, to_browser_w = os.pipe()
    from_browser_r, from_browser_w = os.pipe()

    # Numbers above 4, so that placing them on 3 and 4 cannot overwrite one
    # with the other.
    high_r = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD_CLOEXEC, 10)
    high_w = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD_CLOEXEC, 10)

    def child_setup():
        # The browser reads commands on 3 and writes replies on 4, and ends
        # with its relay, whatever ends the relay.
        os.dup2(high_r, 3)
        os.dup2(high_w, 4)
        try:
            import ctypes
            ctypes.CDLL("libc.so.6").prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
        except OSError:
            pass

    command = [
        CHROMIUM,
        "--headless",
        "--remote-debugging-pipe",
        "--user-data-dir=" + args.user_data_dir,
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--mute-audio",
    ]
    # Chromium's sandbox refuses to start as root (a CI machine, a container).
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    command += chromium_args + ["about:blank"]
    log = open(args.log, "ab")
    if os.environ.get("TARNWICK_RELAY_DEBUG"):
        log.write(("relay: %r\nenv: %r\n" % (sys.argv, dict(os.environ))).encode())
        log.flush()
    browser = subprocess.Popen(command, preexec_fn=child_setup, pass_fds=(3, 4),
                               stdin=subprocess.DEVNULL, stdout=log, stderr=log, close_fds=True,
                               start_new_session=True)
    for fd in (to_browser_r, from_browser_w, high_r, high_w):
        os.close(fd)

    done = threading.Event()
    threading.Thread(target=pump, daemon=True,
                     args=(lambda: sock.recv(65536), lambda d: write_all(to_browser_w, d), done)).start()
    threading.Thread(target=pump, daemon=True,
                     args=(lambda: os.read(from_browser_r, 65536), sock.sendall, done)).start()
    threading.Thread(target=lambda: (browser.wait(), done.set()), daemon=True).start()
    done.wait()

    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()
    # The browser and every process it started (its own session) go at once:
    # nothing of this run is left for the next one to meet.
    try:
        os.killpg(browser.pid, signal.SIGKILL)
    except OSError:
        pass
    browser.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
