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
  /gzip/<path>         the file gzipped, with its Content-Encoding
  /hits/<path>         how many times <path> was requested
  /once-late/<seconds> the first request of a path answers "first" that late,
                       every later one "later" at once
  /silent/<seconds>    reads the request and answers nothing for that long
  /hostile/<case>/<n>  a broken or hostile answer around a body of n bytes
                       (byte i is i % 251); the cases are in HOSTILE below
"""
import functools
import gzip
import os
import random
import socket
import sys
import zlib
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

hits = {}
firsts = set()
lock = threading.Lock()
root = sys.argv[2]


def pattern(n):
    block = bytes(range(251))
    return (block * (n // 251 + 1))[:n]


def deflated(data, wbits):
    c = zlib.compressobj(9, zlib.DEFLATED, wbits)
    return c.compress(data) + c.flush()


@functools.lru_cache(maxsize=16)
def repeated(unit, n, wbits):
    """unit repeated to n bytes (whole units), deflated in the wrapper the
    window bits name (raw, zlib or gzip). Each MiB is flushed whole, so one
    compressed MiB stands for all: a gigabyte is made in a moment."""
    block = unit * max(1, (1 << 20) // len(unit))
    count, rest = divmod(n // len(unit), len(block) // len(unit))
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    one = c.compress(block) + c.flush(zlib.Z_FULL_FLUSH)
    body = one * count + c.compress(unit * rest) + c.flush()
    if wbits < 0:
        return body
    check = 1 if wbits < 16 else 0
    step = zlib.adler32 if wbits < 16 else zlib.crc32
    for _ in range(count):
        check = step(block, check)
    check = step(unit * rest, check)
    size = len(block) * count + len(unit) * rest
    if wbits < 16:
        return b"\x78\xda" + body + check.to_bytes(4, "big")
    return (b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff" + body + check.to_bytes(4, "little")
            + (size & 0xFFFFFFFF).to_bytes(4, "little"))


@functools.lru_cache(maxsize=4)
def gzipped(path, mtime):
    """A file gzipped once for all the requests that ask for it."""
    with open(path, "rb") as f:
        return gzip.compress(f.read(), 9, mtime=0)


@functools.lru_cache(maxsize=4)
def text(n):
    """n bytes of words, as a text file compresses (a few bytes per byte):
    128 KiB of them repeated, farther apart than deflate's window sees."""
    r = random.Random(1)
    words = [bytes(r.choices(b"abcdefghijklmnopqrstuvwxyz", k=r.randint(2, 9))) for _ in range(4096)]
    base = b" ".join(r.choices(words, k=1 << 15))[: 1 << 17]
    return (base * (n // len(base) + 1))[:n]


def chunks(data, size=1000):
    out = b""
    for i in range(0, len(data), size):
        part = data[i:i + size]
        out += b"%x\r\n%s\r\n" % (len(part), part)
    return out


# Each case: the raw answer to send (status line, headers, body) for a body of
# n bytes, and what is done afterwards ("close" ends the connection, a number
# is seconds to stay silent first). Cut bodies stop at half.
def hostile(case, n):
    head = b"HTTP/1.1 200 OK\r\n"

    def with_length(body, extra=b"", length=None):
        size = len(body) if length is None else length
        return head + extra + b"Content-Length: %d\r\n\r\n" % size + body

    if case.startswith("bomb-"):
        # n is what the body inflates to; only the compressed form is made.
        bombs = {
            "bomb-gzip": lambda: with_length(repeated(bytes(1), n, 31), b"Content-Encoding: gzip\r\n"),
            "bomb-deflate-chunked": lambda: head + b"Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n\r\n"
            + chunks(repeated(bytes(1), n, 15), 4096) + b"0\r\n\r\n",
            # Empty gzip members under a deflate layer: n bytes of members
            # to inflate that make no body at all.
            "bomb-empty-members": lambda: with_length(repeated(gzip.compress(b"", mtime=0), n, -15),
                                                      b"Content-Encoding: gzip, deflate\r\n"),
            "bomb-endless": lambda: head + b"Connection: close\r\n\r\n",
        }
        make = bombs.get(case)
        return (make() if make else None), ("endless" if case == "bomb-endless" else "close")
    if case == "text-gzip":
        # Words gzipped: what a large text file compresses to.
        return with_length(gzip.compress(text(n), 6), b"Content-Encoding: gzip\r\n"), "close"
    data = pattern(n)
    half = data[: n // 2]
    gz = gzip.compress(data)
    df = deflated(data, 15)

    cases = {
        # Whole answers in every transfer and content encoding: delivered.
        "whole": with_length(data),
        "whole-chunked": head + b"Transfer-Encoding: chunked\r\n\r\n" + chunks(data) + b"0\r\n\r\n",
        "whole-gzip": with_length(gz, b"Content-Encoding: gzip\r\n"),
        "whole-deflate": with_length(df, b"Content-Encoding: deflate\r\n"),
        "whole-gzip-chunked": head + b"Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n"
        + chunks(gz, 97) + b"0\r\n\r\n",
        "whole-until-close": head + b"Connection: close\r\n\r\n" + data,
        "whole-deflate-raw": with_length(deflated(data, -15), b"Content-Encoding: deflate\r\n"),
        "whole-gzip-members": with_length(gzip.compress(half) + gzip.compress(data[n // 2:]),
                                          b"Content-Encoding: gzip\r\n"),
        "whole-gzip-deflate": with_length(deflated(gz, 15), b"Content-Encoding: gzip, deflate\r\n"),
        # Zeros after the last member, as some servers pad a stream.
        "whole-gzip-padded": with_length(gz + bytes(512), b"Content-Encoding: gzip\r\n"),
        # A trailer names a coding and a length after the body came: fields
        # a trailer may not change.
        "whole-chunked-trailer": head + b"Transfer-Encoding: chunked\r\nTrailer: Content-Encoding\r\n\r\n"
        + chunks(data) + b"0\r\nContent-Encoding: gzip\r\nContent-Length: 3\r\n\r\n",
        # Cut short.
        "cut-length": with_length(half, length=n),
        "cut-chunked": head + b"Transfer-Encoding: chunked\r\n\r\n" + chunks(half),
        "cut-chunk-inside": head + b"Transfer-Encoding: chunked\r\n\r\n" + b"%x\r\n" % n + half,
        "cut-gzip-length": with_length(gz[: len(gz) // 2], b"Content-Encoding: gzip\r\n", len(gz)),
        # The compressed stream ends early, though its transfer is whole.
        "cut-gzip-stream": with_length(gz[: len(gz) // 2], b"Content-Encoding: gzip\r\n"),
        "cut-deflate-stream": with_length(df[: len(df) // 2], b"Content-Encoding: deflate\r\n"),
        "cut-gzip-chunked": head + b"Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n"
        + chunks(gz[: len(gz) // 2], 97) + b"0\r\n\r\n",
        "cut-gzip-until-close": head + b"Content-Encoding: gzip\r\nConnection: close\r\n\r\n" + gz[: len(gz) // 2],
        "gzip-no-trailer": with_length(gz[:-8], b"Content-Encoding: gzip\r\n"),
        "gzip-bad-crc": with_length(gz[:-8] + bytes(8), b"Content-Encoding: gzip\r\n"),
        "deflate-trailing": with_length(df + b"trailing", b"Content-Encoding: deflate\r\n"),
        "gzip-padded-then-junk": with_length(gz + bytes(16) + b"junk", b"Content-Encoding: gzip\r\n"),
        # A part of the file, though the whole was asked for.
        "partial-206": b"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-%d/%d\r\n" % (n // 2 - 1, n)
        + b"Content-Length: %d\r\n\r\n" % (n // 2) + half,
        "encoding-unknown": with_length(data, b"Content-Encoding: br\r\n"),
        "encoding-three": with_length(data, b"Content-Encoding: gzip, gzip, gzip\r\n"),
        "gzip-garbage": with_length(b"not gzip at all" * 10, b"Content-Encoding: gzip\r\n"),
        # Lengths that lie or overflow.
        "length-short": with_length(data, length=n // 2),
        "length-overflow": with_length(data, length=(1 << 64) + n),
        "length-huge": head + b"Content-Length: 99999999999999999999999999\r\n\r\n" + data,
        "length-negative": head + b"Content-Length: -5\r\n\r\n" + data,
        "length-junk": head + b"Content-Length: 12abc\r\n\r\n" + data,
        "length-max": head + b"Content-Length: 9223372036854775807\r\n\r\n" + data,
        "chunk-size-overflow": head + b"Transfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n" + data,
        # Duplicate or conflicting headers.
        "length-twice-differ": head + b"Content-Length: %d\r\nContent-Length: %d\r\n\r\n" % (n, n // 2) + data,
        "length-twice-same": head + b"Content-Length: %d\r\nContent-Length: %d\r\n\r\n" % (n, n) + data,
        "length-and-chunked": head + b"Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
        + chunks(data) + b"0\r\n\r\n",
        "encoding-twice": with_length(gzip.compress(gz), b"Content-Encoding: gzip\r\nContent-Encoding: gzip\r\n"),
        "status-twice": b"HTTP/1.1 200 OK\r\nHTTP/1.1 404 Not Found\r\n" + b"Content-Length: %d\r\n\r\n" % n + data,
        "empty-200": with_length(b""),
        "no-content-204": b"HTTP/1.1 204 No Content\r\n\r\n",
        "http09": data,
        "redirect-loop": b"HTTP/1.1 302 Found\r\nLocation: /hostile/redirect-loop/%d\r\nContent-Length: 0\r\n\r\n" % n,
        "redirect-file": b"HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n",
        "header-flood": head + b"X-Pad: " + b"a" * 200000 + b"\r\n" + b"Content-Length: %d\r\n\r\n" % n + data,
        # Slow, stalled and silent.
        "stall-headers": head + b"Content-Length: %d\r\n" % n,
        "stall-body": with_length(half, length=n),
        "trickle": with_length(data),
    }
    after = {"stall-headers": 60, "stall-body": 60, "trickle": "trickle"}
    return cases.get(case), after.get(case, "close")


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
        # A query only tells requests apart; the path says what to answer.
        kind, _, rest = path.split("?")[0][1:].partition("/")
        if kind == "hostile":
            case, _, n = rest.partition("/")
            self.play(case, int(n or "0"), path)
            return
        if kind == "once-slow":
            # The first request of a path answers late, every later one at once.
            with lock:
                first = path not in firsts
                firsts.add(path)
            if first:
                time.sleep(float(rest.partition("/")[0]))
            self.body(500, b"error page body")
            return
        if kind == "once-late":
            with lock:
                first = path not in firsts
                firsts.add(path)
            if first:
                time.sleep(float(rest.partition("/")[0]))
            self.body(200, b"first" if first else b"later")
            return
        if kind == "gzip":
            full = os.path.realpath(os.path.join(root, rest))
            if not full.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(full):
                self.body(404, b"not found page")
                return
            self.body(200, gzipped(full, os.path.getmtime(full)), [("Content-Encoding", "gzip")])
            return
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
        elif kind == "silent":
            time.sleep(float(rest))
            self.close_connection = True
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

    def play(self, case, n, path):
        answer, after = hostile(case, n)
        self.close_connection = True
        if answer is None:
            self.body(404, b"unknown case")
            return
        try:
            if after == "trickle":
                # The whole answer, a few bytes at a time.
                for i in range(0, len(answer), 16):
                    self.wfile.write(answer[i:i + 16])
                    self.wfile.flush()
                    time.sleep(0.05)
                return
            self.wfile.write(answer)
            self.wfile.flush()
            if after == "endless":
                zeros = bytes(65536)
                while True:
                    self.wfile.write(zeros)
            elif after != "close":
                time.sleep(after)
            self.connection.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class Server(ThreadingHTTPServer):
    # Every loader slot may connect at once: a backlog of five drops the
    # rest, and the client tries again a second later.
    request_queue_size = 128

    def handle_error(self, request, client_address):
        # The loader hangs up on answers it refuses or cancels: not an error.
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)


server = Server(("127.0.0.1", 0), Handler)
server.daemon_threads = True
tmp = sys.argv[1] + ".tmp"
with open(tmp, "w") as f:
    f.write(str(server.server_address[1]))
os.rename(tmp, sys.argv[1])
server.serve_forever()
