#!/usr/bin/python3
"""SOCKS5 test proxy (RFC 1928 CONNECT, RFC 1929 user/pass) that records what
its clients send. Loopback destinations only: any other address, and any name
but "localhost", is refused with reply 2 without being resolved, so a test can
never make it send traffic elsewhere.

Usage: socks5.py PORT RECORD [USER:PASS]
  PORT    0 lets the system pick; "socks5 ready PORT" names the port taken.
  RECORD  every connection appends one JSON line, written before the proxy
          answers the request (so a client that has its answer finds it):
          {"greeting": hex, "login": hex or null, "request": hex or null,
           "host": text, "port": n, "reply": n}
  USER:PASS  method 0x02 is required and checked; else method 0x00.
"""
import asyncio, ipaddress, json, signal, socket, struct, sys

port = int(sys.argv[1])
record_path = sys.argv[2]
cred = sys.argv[3].split(":", 1) if len(sys.argv) > 3 else None


def record(entry):
    if entry.pop("_open", False):
        with open(record_path, "a") as f:
            f.write(json.dumps(entry) + "\n")


def reply(w, code):
    w.write(struct.pack("!BBBB4sH", 5, code, 0, 1, b"\0\0\0\0", 0))


async def pipe(r, w):
    try:
        while data := await r.read(65536):
            w.write(data)
            await w.drain()
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        w.close()


async def handle(r, w):
    entry = {"greeting": None, "login": None, "request": None, "host": None, "port": None, "reply": None,
             "_open": True}
    try:
        head = await r.readexactly(2)
        methods = await r.readexactly(head[1])
        entry["greeting"] = (head + methods).hex()
        want = 2 if cred else 0
        if head[0] != 5 or want not in methods:
            entry["reply"] = 0xFF
            record(entry)
            w.write(b"\x05\xff")
            await w.drain()
            return w.close()
        w.write(bytes([5, want]))
        if cred:
            lv, ul = await r.readexactly(2)
            u = await r.readexactly(ul)
            pl = await r.readexactly(1)
            p = await r.readexactly(pl[0])
            entry["login"] = (bytes([lv, ul]) + u + pl + p).hex()
            ok = lv == 1 and [u.decode("latin-1"), p.decode("latin-1")] == cred
            if not ok:
                entry["reply"] = "login refused"
                record(entry)
            w.write(b"\x01" + (b"\x00" if ok else b"\x01"))
            await w.drain()
            if not ok:
                return w.close()
        req = await r.readexactly(4)
        ver, cmd, _, atyp = req
        if atyp == 1:
            raw = await r.readexactly(4)
            host = socket.inet_ntop(socket.AF_INET, raw)
        elif atyp == 4:
            raw = await r.readexactly(16)
            host = socket.inet_ntop(socket.AF_INET6, raw)
        elif atyp == 3:
            n = await r.readexactly(1)
            raw = n + await r.readexactly(n[0])
            host = raw[1:].decode("latin-1")
        else:
            raw, host = b"", None
        pbytes = await r.readexactly(2) if host is not None else b""
        entry["request"] = (req + raw + pbytes).hex()
        entry["host"] = host
        entry["port"] = struct.unpack("!H", pbytes)[0] if pbytes else None
        if host is None:
            code = 8                                  # address type not supported
        elif cmd != 1:
            code = 7                                  # only CONNECT
        else:
            target = "127.0.0.1" if host == "localhost" else host   # never resolve other names
            try:
                code = 0 if ipaddress.ip_address(target).is_loopback else 2
            except ValueError:
                code = 2                              # not allowed by ruleset
        if code == 0:
            try:
                ur, uw = await asyncio.wait_for(asyncio.open_connection(target, entry["port"]), 5)
            except (OSError, asyncio.TimeoutError):
                code = 5                              # refused
        entry["reply"] = code
        record(entry)
        reply(w, code)
        await w.drain()
        if code != 0:
            return w.close()
        await asyncio.gather(pipe(r, uw), pipe(ur, w))
    except (asyncio.IncompleteReadError, ConnectionError):
        if entry["greeting"] is not None and entry["reply"] is None:
            entry["reply"] = "client left"
        record(entry)
        w.close()


async def main():
    srv = await asyncio.start_server(handle, "127.0.0.1", port)
    stop = asyncio.get_running_loop().create_future()
    for s in (signal.SIGTERM, signal.SIGINT):
        asyncio.get_running_loop().add_signal_handler(s, stop.set_result, None)
    print("socks5 ready %d" % srv.sockets[0].getsockname()[1], flush=True)
    await stop
    srv.close()

asyncio.run(main())
