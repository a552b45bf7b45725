#!/usr/bin/env python3
"""Local HTTP server for the asset loader tests.

Binds 127.0.0.1 on an ephemeral port, writes the port to the file named by the
first argument, and serves files from the directory named by the second:
  /files/<path>        the file, with its Content-Length
  /status/<code>       that status with a small body
  /short/<n>           announces n bytes, sends 10 and closes
  /slow/<seconds>      sends headers, then waits before the body
  /hold/<seconds>      sends headers without a length, then waits
  /cut/<n>             announces n bytes and closes before any
  /redirect/<path>     302 to /files/<path>
  /chunked/<path>      the file without Content-Length (chunked)
  /hits/<path>         how many times <path> was requested
"""
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

hits = {}
lock = threading.Lock()
root = sys.argv[2]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body(self, code, data, headers=()):
        self.send_response(code)
        self.send_header("Content-Length", str(len(data)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        path = self.path
        if path.startswith("/hits/"):
            with lock:
                n = hits.get(path[len("/hits"):], 0)
            self.body(200, str(n).encode())
            return
        with lock:
            hits[path] = hits.get(path, 0) + 1
        kind, _, rest = path[1:].partition("/")
        if kind == "files" or kind == "chunked":
            full = os.path.realpath(os.path.join(root, rest))
            if not full.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(full):
                self.body(404, b"not found page")
                return
            data = open(full, "rb").read()
            if kind == "files":
                self.body(200, data)
                return
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(data), 1000):
                part = data[i:i + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\n\r\n")
        elif kind == "status":
            self.body(int(rest), b"error page body")
        elif kind == "short":
            self.send_response(200)
            self.send_header("Content-Length", rest)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif kind == "slow":
            self.send_response(200)
            self.send_header("Content-Length", "4")
            self.end_headers()
            self.wfile.flush()
            time.sleep(float(rest))
            try:
                self.wfile.write(b"late")
            except OSError:
                pass
        elif kind == "hold":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.flush()
            time.sleep(float(rest))
        elif kind == "cut":
            self.send_response(200)
            self.send_header("Content-Length", rest)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.flush()
            self.close_connection = True
        elif kind == "redirect":
            self.send_response(302)
            self.send_header("Location", "/files/" + rest)
            self.send_header("Content-Length", "13")
            self.end_headers()
            self.wfile.write(b"redirect page")
        else:
            self.body(404, b"unknown")


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
tmp = sys.argv[1] + ".tmp"
with open(tmp, "w") as f:
    f.write(str(server.server_address[1]))
os.rename(tmp, sys.argv[1])
server.serve_forever()
