#!/usr/bin/python3
"""Recording SMTP test server on 127.0.0.1 (python3-aiosmtpd): one port with
STARTTLS and one with implicit TLS; AUTH PLAIN, LOGIN and CRAM-MD5; DSN.

Usage: smtpd.py DIR PORT TLSPORT
  DIR holds cert.pem, key.pem and smtp-users ("user:password" lines); the
  mail goes to DIR. "smtp ready PORT TLSPORT" on stdout when it listens.
Env: SMTP_AUTH_REQUIRED=1   MAIL is refused (530) before a successful AUTH
     SMTP_TLS_BEFORE_AUTH=1 AUTH is offered on the plain port only after STARTTLS

What it records, for every message it accepts:
  DIR/outbox/new/NAME.eml   the message as received: dot-unstuffed, CRLF kept
  DIR/outbox/new/NAME.json  its envelope (the same JSON object as the log line)
  DIR/smtp-log.jsonl        one JSON line per message:
      {"mail_from", "mail_options", "rcpt_tos", "rcpt_options" (one list per
       recipient, in order), "auth" (the user or null), "tls", "helo",
       "connection" (per-process connection number), "in_connection" (the
       message's number on that connection), "file" (NAME.eml), "size"}
  DIR/rcpt/ADDRESS/NAME.eml and NAME.json   the same files once more for each
      recipient (ADDRESS lower-cased, any byte of its UTF-8 form other than
      an ASCII letter, a digit or one of "@.-_+" made "_"): a test that
      sends to an address of its own finds its messages there, whatever
      other tests send meanwhile (tests/support/smtp_record.h reads them).
MAIL and RCPT parameters keep the case the client sent. The server
advertises DSN and checks its parameters: RET=FULL|HDRS, ENVID=xtext,
NOTIFY=NEVER or a list of SUCCESS, FAILURE, DELAY, ORCPT=type;xtext; and
MAIL's AUTH=xtext|<> (RFC 4954); any other value is refused with 501.

Scripted faults, chosen by the local part of an address (any domain; the
part after the first "-" may carry more text after a further "-", which is
ignored: rcpt-450-mytest@example.test):
  sender mail-NNN         MAIL is answered NNN
  rcpt-NNN                that RCPT is answered NNN (the others are accepted)
  notify-555              that RCPT is answered 555 when it carries NOTIFY=
                          (accepted without it)
  data-NNN                DATA is answered NNN instead of 354
  dot-NNN                 the message is taken and answered NNN (not stored)
  dot-drop                the message is taken, then the connection is
                          closed without a reply (not stored)
  data-cut                DATA is answered 354; after the first line of the
                          message the connection is closed
  dot-slow                the message is taken and stored, and answered 250
                          only two seconds later (a slow server: the
                          client's send is seen under way)
A 421 reply always closes the connection after it. The reply texts carry
an enhanced status code of the reply's class (4.0.0 / 5.0.0 ...).
"""
import asyncio, hmac, json, logging, os, re, secrets, signal, ssl, sys, time

logging.getLogger("mail.log").setLevel(logging.ERROR)   # aiosmtpd 1.4's login_data deprecation notes
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, MISSING  # noqa: E402

d, port, tlsport = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
users = dict(l.rstrip("\n").split(":", 1) for l in open(os.path.join(d, "smtp-users")) if ":" in l)
out = os.path.join(d, "outbox")
for sub in ("tmp", "new", "cur"):
    os.makedirs(os.path.join(out, sub), exist_ok=True)
os.makedirs(os.path.join(d, "rcpt"), exist_ok=True)
seq = 0
connections = 0

FAULT = re.compile(r"^(mail|rcpt|data|dot)-([0-9]{3}|drop|cut|slow)(?:-.*)?$|^(notify)-555(?:-.*)?$", re.I)
XTEXT = re.compile(r"^(?:[\x21-\x2a\x2c-\x3c\x3e-\x7e]|\+[0-9A-F]{2})*$")


def fault(address):
    """(stage, what) for a scripted address, else None."""
    local = (address or "").rpartition("@")[0] or (address or "")
    m = FAULT.match(local)
    if not m:
        return None
    if m.group(3):
        return ("notify", "555")
    return (m.group(1).lower(), m.group(2).lower())


def scripted(code):
    code = int(code)
    cls = code // 100
    return "%d %d.0.0 Scripted reply %d" % (code, cls if cls in (2, 4, 5) else 5, code)


def split_params(arg, known):
    """arg with the parameters named in known taken out, and those (as sent)."""
    head, sep, rest = arg.partition(">")
    if not sep:
        return arg, []
    kept, taken = [], []
    for p in rest.split():
        (taken if p.partition("=")[0].upper() in known else kept).append(p)
    return head + ">" + ("".join(" " + p for p in kept)), taken


def dsn_ok(params):
    for p in params:
        name, _, value = p.partition("=")
        name = name.upper()
        if name == "AUTH" and value != "<>" and (not value or not XTEXT.match(value)):
            return False
        if name == "RET" and value.upper() not in ("FULL", "HDRS"):
            return False
        if name == "ENVID" and (not value or len(value) > 100 or not XTEXT.match(value)):
            return False
        if name == "NOTIFY":
            items = value.upper().split(",")
            if items != ["NEVER"] and (not value or len(set(items)) != len(items) or
                                       any(i not in ("SUCCESS", "FAILURE", "DELAY") for i in items)):
                return False
        if name == "ORCPT":
            kind, semi, text = value.partition(";")
            if not semi or not kind or not text or not XTEXT.match(text):
                return False
    return True


def safe_name(address):
    """The folder name of an address: byte by byte over its UTF-8 form."""
    ok = set(b"abcdefghijklmnopqrstuvwxyz0123456789@.-_+")
    raw = address.encode("utf-8", "surrogateescape").lower()
    return "".join(chr(c) if c in ok else "_" for c in raw)[:200] or "_"


def authenticator(server, session, envelope, mechanism, data):
    # handled=False: aiosmtpd itself answers a refusal with 535 (with its
    # default, handled=True, a refused login got no reply at all)
    if mechanism == "CRAM-MD5":                 # data = (user, ok) from auth_CRAM__MD5
        return AuthResult(success=data[1], handled=False, auth_data=data[0] if data[1] else None)
    ok = isinstance(data, LoginPassword) and users.get(data.login.decode()) == data.password.decode()
    return AuthResult(success=ok, handled=False, auth_data=data.login.decode() if ok else None)


class Recorder(SMTP):
    """aiosmtpd's server with DSN parameters, scripted faults and the
    connection's own numbers."""

    def __init__(self, handler, implicit_tls=False, **kw):
        super().__init__(handler, **kw)
        global connections
        connections += 1
        self.number = connections
        self.messages = 0
        self.implicit_tls = implicit_tls
        self.pending_mail = []
        self.pending_rcpt = []
        self.rcpt_params = []

    async def hangup(self, reply=None):
        if reply:
            await self.push(reply)
        self._handler_coroutine.cancel()
        self.transport.close()
        await asyncio.sleep(0)          # the cancel ends this command here

    async def reply(self, code):
        """The scripted reply's text; a 421 is sent here and hangs up."""
        if code == "421":
            await self.hangup(scripted(code))
        return scripted(code)

    def _set_rset_state(self):
        super()._set_rset_state()
        self.pending_mail = []
        self.pending_rcpt = []
        self.rcpt_params = []

    async def smtp_MAIL(self, arg):
        if arg is None or self.envelope.mail_from:
            return await super().smtp_MAIL(arg)
        rest, dsn = split_params(arg, ("RET", "ENVID", "AUTH"))
        if not dsn_ok(dsn):
            return await self.push("501 5.5.4 Invalid DSN parameter")
        self.pending_mail = dsn
        await super().smtp_MAIL(rest)

    async def smtp_RCPT(self, arg):
        if arg is None:
            return await super().smtp_RCPT(arg)
        rest, dsn = split_params(arg, ("NOTIFY", "ORCPT"))
        if not dsn_ok(dsn):
            return await self.push("501 5.5.4 Invalid DSN parameter")
        self.pending_rcpt = dsn
        await super().smtp_RCPT(rest)

    async def smtp_DATA(self, arg):
        if not arg and self.envelope.rcpt_tos:
            for rcpt in self.envelope.rcpt_tos:
                f = fault(rcpt)
                if f and f[0] == "data" and f[1] == "cut":
                    await self.push("354 End data with <CR><LF>.<CR><LF>")
                    await self._reader.readline()
                    return await self.hangup()
                if f and f[0] == "data" and f[1].isdigit():
                    return await self.push(await self.reply(f[1]))
        await super().smtp_DATA(arg)


class Handler:
    async def auth_CRAM__MD5(self, server, args):    # the name maps to "CRAM-MD5"
        chal = "<%s.%d@localhost>" % (secrets.token_hex(8), time.time_ns())
        resp = await server.challenge_auth(chal)
        if resp is MISSING:
            return AuthResult(success=False, handled=False)
        user, _, digest = resp.decode(errors="replace").rpartition(" ")
        pw = users.get(user)
        ok = pw is not None and hmac.compare_digest(
            hmac.new(pw.encode(), chal.encode(), "md5").hexdigest(), digest.lower())
        return server._authenticate("CRAM-MD5", (user, ok))

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        return responses[:-1] + ["250-DSN", responses[-1]]

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        f = fault(address)
        if f and f[0] == "mail" and f[1].isdigit():
            return await server.reply(f[1])
        envelope.mail_from = address
        envelope.mail_options = list(mail_options) + server.pending_mail
        # aiosmtpd upper-cases the parameters: keep those the client sent
        return "250 2.1.0 Ok"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        f = fault(address)
        dsn = server.pending_rcpt
        if f and f[0] == "rcpt" and f[1].isdigit():
            return await server.reply(f[1])
        if f and f[0] == "notify" and any(p.upper().startswith("NOTIFY=") for p in dsn):
            return "555 5.5.4 NOTIFY not accepted for this recipient"
        envelope.rcpt_tos.append(address)
        server.rcpt_params.append(list(rcpt_options) + dsn)
        return "250 2.1.5 Ok"

    async def handle_DATA(self, server, session, envelope):
        for rcpt in envelope.rcpt_tos:
            f = fault(rcpt)
            if f and f[0] == "dot":
                if f[1] == "drop":
                    await server.hangup()
                    return ""
                if f[1].isdigit():
                    return await server.reply(f[1])
        global seq
        seq += 1
        server.messages += 1
        name = "%d.%06d.%d" % (time.time(), seq, os.getpid())
        meta = {"mail_from": envelope.mail_from, "mail_options": envelope.mail_options,
                "rcpt_tos": envelope.rcpt_tos, "rcpt_options": server.rcpt_params,
                "auth": session.auth_data,
                "tls": server.implicit_tls or session.ssl is not None,
                "helo": session.host_name, "connection": server.number,
                "in_connection": server.messages, "file": name + ".eml",
                "size": len(envelope.original_content)}
        line = json.dumps(meta)
        tmp = os.path.join(out, "tmp", name)
        with open(tmp + ".eml", "wb") as f:
            f.write(envelope.original_content)      # raw bytes as received (dot-unstuffed)
        with open(tmp + ".json", "w") as f:
            f.write(line + "\n")
        for rcpt in dict.fromkeys(safe_name(r) for r in envelope.rcpt_tos):
            folder = os.path.join(d, "rcpt", rcpt)
            os.makedirs(folder, exist_ok=True)
            for ext in (".json", ".eml"):           # the .eml last: its presence means both are there
                os.link(tmp + ext, os.path.join(folder, name + ext))
        os.rename(tmp + ".json", os.path.join(out, "new", name + ".json"))
        os.rename(tmp + ".eml", os.path.join(out, "new", name + ".eml"))
        with open(os.path.join(d, "smtp-log.jsonl"), "a") as f:
            f.write(line + "\n")
        if any(fault(r) == ("dot", "slow") for r in envelope.rcpt_tos):
            await asyncio.sleep(2)
        return "250 2.0.0 Ok: queued as %s" % name


def tls_ctx():
    c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    c.load_cert_chain(os.path.join(d, "cert.pem"), os.path.join(d, "key.pem"))
    return c


async def main():
    ctx, h = tls_ctx(), Handler()
    req = os.environ.get("SMTP_AUTH_REQUIRED") == "1"
    common = dict(authenticator=authenticator, auth_required=req, hostname="localhost",
                  data_size_limit=50 * 1024 * 1024, enable_SMTPUTF8=True, decode_data=False)
    loop = asyncio.get_running_loop()
    plain = await loop.create_server(lambda: Recorder(h, tls_context=ctx,
        auth_require_tls=os.environ.get("SMTP_TLS_BEFORE_AUTH") == "1", **common), "127.0.0.1", port)
    # implicit TLS: aiosmtpd does not see the TLS layer, so auth_require_tls must be False here
    tls = await loop.create_server(lambda: Recorder(h, implicit_tls=True, auth_require_tls=False, **common),
                                   "127.0.0.1", tlsport, ssl=ctx)
    stop = loop.create_future()
    for s in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(s, stop.set_result, None)
    print("smtp ready %d %d" % (port, tlsport), flush=True)
    await stop
    plain.close()
    tls.close()


asyncio.run(main())
