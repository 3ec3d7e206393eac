#!/usr/bin/env python3
"""A relay whose browser speaks no protocol: it connects where the stand-in
listens and sends text that is not a DevTools message, then waits. The
stand-in must report a failed start through the runtime contract, and the
program must end its start cleanly, not crash."""
import socket
import sys
import time

port = int(sys.argv[sys.argv.index("--port") + 1])
sock = socket.create_connection(("127.0.0.1", port), timeout=30)
sock.sendall(b'{"id": 1, "result": {}\0this is no protocol message\0')
time.sleep(10)
