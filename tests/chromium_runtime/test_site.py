#!/usr/bin/env python3
"""The local HTTPS site of the Chromium-backed tests: the app host, the
sign-in host and a third-party host, all served from 127.0.0.1 with one
certificate made for the run.

    test_site.py --cert C --key K --wrong-cert C2 --wrong-key K2 --port-file F --reports R --scenario-file S

The start page of the app host is the scenario named in S (read on every
request, so one server serves a whole table). Pages report what they observe
with GET /report?event=...&value=...; each report is appended to R as one JSON
line with the host that received it, so a test reads what the page saw.
With S.down there, the app's hosts reset every connection; with
S.wrong-certificate there, every connection gets a certificate for another
name and another key.
"""
import argparse
import http.server
import json
import os
import socket
import ssl
import struct
import threading
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "site")


class Site(http.server.BaseHTTPRequestHandler):
    server_version = "TarnwickTestSite"
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="text/html; charset=utf-8", extra=()):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        host = (self.headers.get("Host") or "").split(":")[0]
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if host != self.server.third_party and os.path.exists(self.server.scenario_file + ".down"):
            # The app's server is down: the connection is reset, as a server
            # going away mid-request does.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
            self.connection.close()
            return
        if url.path == "/report":
            line = {"host": host, "event": query.get("event", [""])[0], "value": query.get("value", [""])[0]}
            with self.server.lock, open(self.server.reports, "a") as out:
                out.write(json.dumps(line) + "\n")
            self.send_body(204, b"", "text/plain")
            return
        if url.path == "/redirect-away":
            target = "https://%s/landed" % self.server.third_party
            self.send_body(302, b"", "text/plain", [("Location", target)])
            return
        name = url.path.strip("/") or self.start_page()
        if host == self.server.third_party:
            name = "third-party/" + (url.path.strip("/") or "index")
        path = os.path.normpath(os.path.join(PAGES, name + ".html"))
        if not path.startswith(PAGES + os.sep) or not os.path.isfile(path):
            self.send_body(404, "<title>not found</title>not found")
            return
        with open(path, encoding="utf-8") as page:
            text = page.read()
        text = text.replace("{{third_party}}", self.server.third_party).replace("{{app}}", host)
        # The server's own maintenance page, an HTTP error it answered with.
        self.send_body(503 if name == "maintenance" else 200, text)

    def start_page(self):
        try:
            with open(self.server.scenario_file, encoding="utf-8") as f:
                return f.read().strip() or "demo"
        except OSError:
            return "demo"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--wrong-cert", required=True)
    parser.add_argument("--wrong-key", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--reports", required=True)
    parser.add_argument("--scenario-file", required=True)
    parser.add_argument("--third-party", default="elsewhere.example")
    args = parser.parse_args()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
    server.daemon_threads = True
    server.lock = threading.Lock()
    server.reports = args.reports
    server.scenario_file = args.scenario_file
    server.third_party = args.third_party
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # While the scenario says so, every connection is answered with a
    # certificate for another name and another key.
    wrong = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    wrong.load_cert_chain(args.wrong_cert, args.wrong_key)

    def choose(connection, server_name, _context):
        if os.path.exists(args.scenario_file + ".wrong-certificate"):
            connection.context = wrong

    context.sni_callback = choose
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
