#!/usr/bin/env python3
"""The maker's web service as the tests see it: the files of a folder over http or https on
127.0.0.1, plus a few routes that misbehave on purpose. Every request's path is appended to a
log file, so tests count what reached the server. Stops by itself after ten minutes.

usage: web_server.py ROOT PORT_FILE LOG_FILE [CERT KEY]
"""
import http.server
import os
import ssl
import sys
import threading
import time

ROOT, PORT_FILE, LOG_FILE = sys.argv[1], sys.argv[2], sys.argv[3]
TLS = sys.argv[4:6] if len(sys.argv) >= 6 else None
log_lock = threading.Lock()


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=ROOT, **kwargs)

    def log_message(self, *args):
        pass

    def answer(self, code, body=b"", headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with log_lock, open(LOG_FILE, "a") as log:
            log.write(self.path + "\n")
        path = self.path.split("?", 1)[0]
        if path.startswith("/redirect/"):
            left = int(path.rsplit("/", 1)[1])
            if left > 0:
                self.answer(302, headers=[("Location", "/redirect/%d" % (left - 1))])
            else:
                self.answer(200, b"arrivato")
            return
        if path == "/toftp":
            self.answer(302, headers=[("Location", "ftp://127.0.0.1/x.frf")])
            return
        if path.startswith("/tohttp/"):
            port = int(path.rsplit("/", 1)[1])
            self.answer(302, headers=[("Location", "http://127.0.0.1:%d/pagina.htm" % port)])
            return
        if path == "/tofile":
            self.answer(302, headers=[("Location", "file:///etc/passwd")])
            return
        if path.startswith("/attesa/"):
            # Held until the test writes ROOT/rilascia, then the file after the prefix.
            for _ in range(1200):
                if os.path.exists(os.path.join(ROOT, "rilascia")):
                    break
                time.sleep(0.05)
            self.path = self.path[len("/attesa"):]
            super().do_GET()
            return
        if path.startswith("/slow"):
            time.sleep(5)
            self.answer(200, b"tardi")
            return
        if path.startswith("/error/"):
            self.answer(500, b"<html>pagina di errore</html>")
            return
        super().do_GET()


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if TLS:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(TLS[0], TLS[1])
    server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Timer(600, lambda: os._exit(0)).start()
with open(PORT_FILE + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(PORT_FILE + ".tmp", PORT_FILE)
server.serve_forever()
