#!/usr/bin/python3
"""HTTP/1.1 test server on 127.0.0.1, plain and over TLS, with the answers the
HTTP client's tests need. Its own small HTTP reader (not http.server), so it
can answer byte for byte: persistent connections, chunked and sized bodies,
bodies ended by the close, a trickle, an endless body, broken responses.

Usage: httpd.py PORT TLSPORT CERT KEY RECORD
  PORT, TLSPORT  0 lets the system pick; "http ready PORT TLSPORT" names them.
  RECORD  every request appends one JSON line before it is answered:
          {"tls": bool, "method": text, "target": text, "head": text,
           "body_length": n, "connection": n (per-process connection number)}

Paths (every query may carry other parameters, which are ignored):
  /sized/N            N bytes ("0123456789" repeated) with Content-Length
  /chunked/N?c=SIZE   the same N bytes in chunks of SIZE (default 5)
  /close/N            N bytes, no length: the server closes after them
  /trickle/N?ms=D     N bytes with Content-Length, one byte every D ms
  /endless            a body with no length that never ends
  /endless-chunked    chunks of 16 KB that never end
  /status/CODE        that status, body "status CODE"
  /redirect/CODE?to=LOCATION   that status with the Location (no Location
                      when "to" is absent)
  /chain/N            302 to /chain/N-1 (with the same query) ... /chain/0
                      answers 200 "chain end"
  /flaky/KEY          500 the first time KEY is asked, 200 "recovered" after
  /count/KEY          the number of requests so far whose target held KEY
  /echo               200 with the request as received: request line,
                      headers, empty line and body (Content-Type
                      application/octet-stream)
  /form               200 with the request body alone, under the request's
                      own Content-Type
  /post/KEY           200 "posted"; the body and its Content-Type are kept
  /posted/KEY         the last body posted to /post/KEY under its Content-Type
  /text?text=T&status=CODE  T as a text/plain body under that status (200)
  /headers            the same header name twice in different case
  /charset            Content-Type: text/html; charset="UTF-8", a UTF-8 body
  /comma-length       Content-Length: 1,024 and 1,024 bytes
  /letter-length      Content-Length: x12, then 12 bytes and the close
  /cut-headers        a status line and one header, then the close
  /silent             nothing at all; the connection stays open
  /bad-status         a status line without a blank, then the close
  /huge-header        one header of 100,000 bytes
  /many-headers       10,000 short headers
  /big-chunk          a chunk size of ffffffffffff and endless bytes
  /conn               "connection N": the connection's number (keep-alive)
  /close-after/N      N bytes with Content-Length and "Connection: close"
  /css?text=T&status=CODE  T as a text/css body under that status (200)
  /whoami.php         the address-echo page, by the client's own address:
                      "Your IP address: ADDRESS" and "Your host name: NAME"
                      lines (text/plain), NAME by the address: 127.0.0.1
                      mail.example.test (its name in the test DNS), 127.0.0.2
                      empty, 127.0.0.5 "bad,host name", any other
                      host-A-B-C-D.example.test; from 127.0.0.3 status 500,
                      from 127.0.0.4 a 200 page without the two lines
Anything else: 404. Requests with "Connection: close" are answered, then the
connection is closed.
"""
import itertools, json, signal, socket, socketserver, ssl, sys, threading, time, urllib.parse

port, tport, cert, key, record_path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
lock = threading.Lock()
counts = {}          # target -> times asked (for /flaky and /count)
targets = []         # every target asked, in order
posts = {}           # KEY of /post/KEY -> (content type, body)
connection_numbers = itertools.count(1)
PATTERN = b"0123456789"
REASONS = {200: "OK", 301: "Moved Permanently", 302: "Found", 303: "See Other", 307: "Temporary Redirect",
           308: "Permanent Redirect", 404: "Not Found", 500: "Internal Server Error"}


def pattern(n):
    return (PATTERN * (n // len(PATTERN) + 1))[:n]


class Closed(Exception):
    pass


class Handler(socketserver.BaseRequestHandler):
    tls = False

    def setup(self):
        self.conn_no = next(connection_numbers)
        self.buf = b""
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def recv_more(self):
        data = self.request.recv(65536)
        if not data:
            raise Closed()
        self.buf += data

    def read_head(self):
        # RFC 9112 section 2.2: empty lines before a request line are read
        # over (a POST's body may be followed by a CR LF).
        while True:
            self.buf = self.buf.lstrip(b"\r\n")
            if self.buf:
                break
            self.recv_more()
        while b"\r\n\r\n" not in self.buf:
            if len(self.buf) > 1 << 20:
                raise Closed()
            self.recv_more()
        head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        return head + b"\r\n\r\n"

    def read_exact(self, n):
        while len(self.buf) < n:
            self.recv_more()
        data, self.buf = self.buf[:n], self.buf[n:]
        return data

    def handle(self):
        try:
            while self.one_request():
                pass
        except (Closed, ConnectionError, ssl.SSLError, OSError):
            pass

    def send(self, data):
        self.request.sendall(data)

    def answer(self, status, body=b"", headers=(), length=True):
        if status in (204, 304):   # RFC 9110: never a body
            body, length = b"", False
        lines = ["HTTP/1.1 %d %s" % (status, REASONS.get(status, "Status"))]
        lines += list(headers)
        if length:
            lines.append("Content-Length: %d" % len(body))
        if self.close:
            lines.append("Connection: close")
        self.send(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)

    def one_request(self):
        head = self.read_head()
        text = head.decode("latin-1")
        lines = text.split("\r\n")
        parts = lines[0].split(" ")
        method, target = parts[0], parts[1] if len(parts) > 1 else "/"
        hdrs = {}
        for line in lines[1:]:
            if ":" in line:
                name, value = line.split(":", 1)
                hdrs[name.strip().lower()] = value.strip()
        body = b""
        if "content-length" in hdrs:
            body = self.read_exact(int(hdrs["content-length"]))
        self.close = hdrs.get("connection", "").lower() == "close"
        with lock:
            counts[target] = counts.get(target, 0) + 1
            targets.append(target)
            with open(record_path, "a") as f:
                f.write(json.dumps({"tls": self.tls, "method": method, "target": target, "head": text,
                                    "body_length": len(body), "connection": self.conn_no}) + "\n")
        try:
            return self.dispatch(method, target, text, hdrs, body, head)
        except ValueError:
            self.answer(404, b"" if method == "HEAD" else b"not found")
            return not self.close

    def dispatch(self, method, target, text, hdrs, body, head):
        url = urllib.parse.urlsplit(target)
        query = urllib.parse.parse_qs(url.query)
        segs = url.path.split("/")[1:]
        name = segs[0] if segs else ""
        arg = "/".join(segs[1:])
        head_only = method == "HEAD"

        def body_or_none(b):
            return b"" if head_only else b

        if name == "sized":
            n = int(arg)
            self.send(("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %d\r\n%s\r\n"
                       % (n, "Connection: close\r\n" if self.close else "")).encode() + body_or_none(pattern(n)))
        elif name == "chunked":
            n, size = int(arg), int(query.get("c", ["5"])[0])
            out = [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"]
            data = pattern(n)
            for i in range(0, n, size):
                piece = data[i:i + size]
                out.append(b"%x; ext=1\r\n%s\r\n" % (len(piece), piece))
            out.append(b"0\r\nX-Trailer: yes\r\n\r\n")
            self.send(b"".join(out))
        elif name == "close":
            self.send(b"HTTP/1.1 200 OK\r\n\r\n" + pattern(int(arg)))
            return False
        elif name == "trickle":
            n, delay = int(arg), int(query.get("ms", ["50"])[0]) / 1000.0
            self.send(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % n)
            for b in pattern(n):
                time.sleep(delay)
                self.send(bytes([b]))
        elif name == "endless":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n")
            block = pattern(65536)
            while True:
                self.send(block)
        elif name == "endless-chunked":
            self.send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            block = b"4000\r\n" + pattern(16384) + b"\r\n"
            while True:
                self.send(block)
        elif name == "status":
            code = int(arg)
            self.answer(code, body_or_none(b"status %d" % code))
        elif name == "redirect":
            code = int(arg)
            hdrs_out = ["Location: " + query["to"][0]] if "to" in query else []
            self.answer(code, body_or_none(b"redirect"), hdrs_out)
        elif name == "chain":
            n = int(arg)
            if n > 0:
                self.answer(302, b"", ["Location: /chain/%d%s" % (n - 1, "?" + url.query if url.query else "")])
            else:
                self.answer(200, body_or_none(b"chain end"))
        elif name == "flaky":
            with lock:
                seen = counts[target]
            if seen == 1:
                self.answer(500, b"first failure")
            else:
                self.answer(200, body_or_none(b"recovered"))
        elif name == "count":
            with lock:
                n = sum(1 for t in targets if arg in t and not t.startswith("/count/"))
            self.answer(200, b"%d" % n)
        elif name == "echo":
            self.answer(200, body_or_none(head + body), ["Content-Type: application/octet-stream"])
        elif name == "form":
            self.answer(200, body_or_none(body), ["Content-Type: " + hdrs.get("content-type", "text/plain")])
        elif name == "post":
            with lock:
                posts[arg] = (hdrs.get("content-type", ""), body)
            self.answer(200, body_or_none(b"posted"))
        elif name == "posted":
            with lock:
                kept = posts.get(arg)
            self.answer(200 if kept else 404, body_or_none(kept[1] if kept else b""),
                        ["Content-Type: " + (kept[0] if kept else "text/plain")])
        elif name == "text":
            code = int(query.get("status", ["200"])[0])
            self.answer(code, body_or_none(query.get("text", [""])[0].encode("latin-1")), ["Content-Type: text/plain"])
        elif name == "headers":
            self.answer(200, body_or_none(b"h"), ["X-Twice: first", "x-TWICE: second", "X-Spaced:   padded \t"])
        elif name == "charset":
            self.answer(200, body_or_none("caf\u00e9 \u20ac".encode("utf-8")),
                        ['Content-Type: Text/HTML ; Charset = "UTF-8"'])
        elif name == "comma-length":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Length: 1,024\r\n\r\n" + body_or_none(pattern(1024)))
        elif name == "letter-length":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Length: x12\r\n\r\n" + body_or_none(pattern(12)))
            return False
        elif name == "cut-headers":
            self.send(b"HTTP/1.1 200 OK\r\nX-Partial: yes\r\n")
            return False
        elif name == "silent":
            while True:
                self.recv_more()
        elif name == "bad-status":
            self.send(b"HTTP/1.1-200-OK\r\n\r\n")
            return False
        elif name == "huge-header":
            self.send(b"HTTP/1.1 200 OK\r\nX-Huge: " + b"h" * 100000 + b"\r\nContent-Length: 2\r\n\r\nok")
        elif name == "many-headers":
            self.send(b"HTTP/1.1 200 OK\r\n" + b"".join(b"X-H%d: v\r\n" % i for i in range(10000))
                      + b"Content-Length: 2\r\n\r\nok")
        elif name == "big-chunk":
            self.send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffff\r\n")
            block = pattern(65536)
            while True:
                self.send(block)
        elif name == "conn":
            self.answer(200, body_or_none(b"connection %d" % self.conn_no))
        elif name == "close-after":
            self.close = True
            self.answer(200, body_or_none(pattern(int(arg))))
        elif name == "css":
            code = int(query.get("status", ["200"])[0])
            self.answer(code, body_or_none(query.get("text", [""])[0].encode("latin-1")), ["Content-Type: text/css"])
        elif name == "whoami.php":
            ip = self.client_address[0]
            names = {"127.0.0.1": "mail.example.test", "127.0.0.2": "", "127.0.0.5": "bad,host name"}
            if ip == "127.0.0.3":
                self.answer(500, body_or_none(b"echo failed"))
            elif ip == "127.0.0.4":
                self.answer(200, body_or_none(b"nothing to say"), ["Content-Type: text/plain"])
            else:
                host = names.get(ip, "host-%s.example.test" % ip.replace(".", "-"))
                page = "Your IP address: %s\r\nYour host name: %s\r\n" % (ip, host)
                self.answer(200, body_or_none(page.encode("latin-1")), ["Content-Type: text/plain"])
        else:
            self.answer(404, body_or_none(b"not found"))
        return not self.close


class TlsHandler(Handler):
    tls = True


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128


class TlsServer(Server):
    def get_request(self):
        sock, addr = self.socket.accept()
        return sock, addr

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client that
        # never speaks TLS holds up nobody else.
        request.settimeout(30)
        try:
            tls_sock = ctx.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        tls_sock.settimeout(None)
        self.RequestHandlerClass(tls_sock, client_address, self)


ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
a = Server(("127.0.0.1", port), Handler)
b = TlsServer(("127.0.0.1", tport), TlsHandler)
for s in (a, b):
    threading.Thread(target=s.serve_forever, daemon=True).start()
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
print("http ready %d %d" % (a.server_address[1], b.server_address[1]), flush=True)
signal.pause()
