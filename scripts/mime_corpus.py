#!/usr/bin/python3
"""The MIME corpus of the message parser's tests and benchmark.

  mime_corpus.py generate OUT [--large]
      Writes the corpus into the folder OUT: messages built by python3's
      email package with every construct the parser meets (nested
      multiparts, each transfer encoding, many charsets, message/rfc822
      parts, RFC 2231 and RFC 2047 file names) and the broken forms found in
      real mail (missing closing delimiters, bare LF, 8-bit headers,
      duplicate headers, boundaries that prefix others); then python's own
      email test messages (libpython3.11-testsuite) and the Debian sample
      message. --large adds messages with multi-megabyte attachments for the
      benchmark.

  mime_corpus.py expect DIR
      Parses every *.eml of DIR with python3's email package and prints, per
      message, one line per MIME part, depth-first:
        file TAB depth TAB type TAB charset TAB filename-hex TAB body-hex
      type is "(default)" when the part has no usable Content-Type; parts of
      a message/* type are not descended into and, like multiparts, carry
      "-" as body.
"""

import binascii
import email
import email.header
import email.policy
import glob
import os
import random
import shutil
import sys
from email.mime.application import MIMEApplication
from email.mime.base import MIMEBase
from email.mime.image import MIMEImage
from email.mime.message import MIMEMessage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email import encoders

PYTHON_TEST_DATA = '/usr/lib/python3.11/test/test_email/data'
DEBIAN_SAMPLES = ['/usr/share/doc/gir1.2-gmime-3.0/examples/example.eml']

TEXTS = {
    'us-ascii': 'Plain ASCII text.\nSecond line.\n',
    'utf-8': 'Grüße, naïve café — ☃ ✓ 日本語\nZweite Zeile\n',
    'iso-8859-1': 'Café crème, déjà vu, Ærø.\n',
    'iso-8859-15': 'Prix: 10 € net.\n',
    'windows-1252': 'Smart “quotes” and – dashes… €\n',
    'windows-1251': 'Привет, мир!\n',
    'koi8-r': 'Съешь же ещё этих мягких французских булок.\n',
    'iso-8859-2': 'Zażółć gęślą jaźń.\n',
    'iso-8859-7': 'Καλημέρα κόσμε.\n',
    'shift_jis': 'こんにちは、世界。\n',
    'iso-2022-jp': 'いろはにほへと\n',
    'euc-jp': '日本語のテキスト\n',
    'euc-kr': '안녕하세요\n',
    'gb2312': '你好，世界\n',
    'big5': '繁體中文\n',
    'utf-16': 'UTF-16 text\n',
}


def binary(n, seed):
    rng = random.Random(seed)
    return bytes(rng.getrandbits(8) for _ in range(n))


def as_bytes(msg):
    return msg.as_bytes(policy=email.policy.SMTP)


def text_part(charset, subtype='plain', cte=None):
    part = MIMEText(TEXTS[charset], subtype, charset)
    if cte is not None:
        del part['Content-Transfer-Encoding']
        payload = TEXTS[charset].encode(charset)
        part.set_payload(payload)
        if cte == 'base64':
            encoders.encode_base64(part)
        elif cte == 'quoted-printable':
            encoders.encode_quopri(part)
        else:
            encoders.encode_7or8bit(part)
    return part


def html_part(charset='utf-8'):
    html = '<html><body><p>%s</p><img src="cid:img1@x"></body></html>\n' % TEXTS[charset].strip()
    return MIMEText(html, 'html', charset)


def built_messages():
    out = {}
    for i, charset in enumerate(TEXTS):
        for cte in ('base64', 'quoted-printable', None):
            msg = text_part(charset, cte=cte)
            msg['Subject'] = 'charset %s %s' % (charset, cte)
            out['built-charset-%02d-%s-%s' % (i, charset, cte or 'default')] = as_bytes(msg)

    alt = MIMEMultipart('alternative')
    alt.attach(text_part('utf-8', cte='quoted-printable'))
    alt.attach(html_part())
    alt['Subject'] = 'alternative'
    out['built-alternative'] = as_bytes(alt)

    mixed = MIMEMultipart('mixed')
    mixed.attach(text_part('iso-8859-1'))
    mixed.attach(MIMEApplication(binary(3000, 1), Name='data.bin'))
    pdf = MIMEApplication(binary(5000, 2), 'pdf')
    pdf.add_header('Content-Disposition', 'attachment', filename='report.pdf')
    mixed.attach(pdf)
    mixed.preamble = 'This is a multi-part message in MIME format.'
    mixed.epilogue = 'Epilogue text.'
    out['built-mixed'] = as_bytes(mixed)

    # File names: RFC 2231 in one piece and in continuations, RFC 2047 in
    # the name parameter, a quoted name with a semicolon, backslashes.
    names = MIMEMultipart('mixed')
    names.attach(text_part('us-ascii'))
    for n, (fname, how) in enumerate([('naïve + résumé.pdf', '2231'),
                                      ('Ünïcödé Dateiname mit sehr langem Text der umbrochen wird und noch weiter geht.txt', '2231'),
                                      ('plain name; with semicolon.txt', 'plain'),
                                      ('Grüße.doc', '2047'),
                                      ('back\\slash.txt', 'plain'),
                                      ('bäck\\slash.txt', '2231'),
                                      ('back\\slash ü.doc', '2047')]):
        part = MIMEApplication(binary(200 + n, 10 + n))
        if how == '2231':
            part.add_header('Content-Disposition', 'attachment', filename=('utf-8', '', fname))
        elif how == '2047':
            part.set_param('name', email.header.Header(fname, 'utf-8').encode())
            part.add_header('Content-Disposition', 'attachment')
        else:
            part.add_header('Content-Disposition', 'attachment', filename=fname)
        names.attach(part)
    out['built-filenames'] = as_bytes(names)

    # related: HTML with an inline image
    related = MIMEMultipart('related')
    related.attach(html_part())
    img = MIMEImage(binary(1500, 3), 'png')
    img.add_header('Content-ID', '<img1@x>')
    img.add_header('Content-Disposition', 'inline', filename='picture.png')
    related.attach(img)
    out['built-related'] = as_bytes(related)

    # message/rfc822 attached, itself a multipart
    inner = MIMEMultipart('alternative')
    inner.attach(text_part('utf-8'))
    inner.attach(html_part('iso-8859-1'))
    inner['Subject'] = 'inner'
    forward = MIMEMultipart('mixed')
    forward.attach(text_part('us-ascii'))
    forward.attach(MIMEMessage(inner))
    out['built-rfc822'] = as_bytes(forward)

    # nesting: mixed(alternative(text, related(html, image)), pdf, rfc822)
    nested = MIMEMultipart('mixed')
    alt2 = MIMEMultipart('alternative')
    alt2.attach(text_part('windows-1252', cte='quoted-printable'))
    rel2 = MIMEMultipart('related')
    rel2.attach(html_part('utf-8'))
    rel2.attach(MIMEImage(binary(800, 4), 'gif'))
    alt2.attach(rel2)
    nested.attach(alt2)
    nested.attach(pdf)
    nested.attach(MIMEMessage(inner))
    out['built-nested'] = as_bytes(nested)

    # uuencode and 8bit
    uu = MIMEMultipart('mixed')
    uu.attach(text_part('us-ascii'))
    part = MIMEApplication(binary(700, 5))
    part.add_header('Content-Disposition', 'attachment', filename='uu.bin')
    del part['Content-Transfer-Encoding']
    raw = binary(700, 5)
    lines = [b'begin 644 uu.bin']
    for k in range(0, len(raw), 45):
        lines.append(binascii.b2a_uu(raw[k:k + 45]).rstrip(b'\n'))
    lines += [b'`', b'end']
    part.set_payload(b'\n'.join(lines).decode('ascii') + '\n')
    part['Content-Transfer-Encoding'] = 'x-uuencode'
    uu.attach(part)
    out['built-uuencode'] = as_bytes(uu)
    return out


def raw_messages():
    """Hand-written forms from real mail, each one thing broken or odd."""
    crlf = b'\r\n'
    out = {}
    multipart = (b'From: a@example.com\r\nTo: b@example.com\r\nSubject: test\r\nMIME-Version: 1.0\r\n'
                 b'Content-Type: multipart/mixed; boundary="XYZ"\r\n\r\n'
                 b'preamble\r\n--XYZ\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nfirst part\r\n'
                 b'--XYZ\r\nContent-Type: application/octet-stream; name="a.bin"\r\n'
                 b'Content-Transfer-Encoding: base64\r\n\r\nAAECAwQFBgcICQ==\r\n--XYZ--\r\nepilogue\r\n')
    out['raw-basic'] = multipart
    out['raw-bare-lf'] = multipart.replace(crlf, b'\n')
    out['raw-missing-close'] = multipart.replace(b'--XYZ--\r\nepilogue\r\n', b'')
    out['raw-trailing-blanks'] = multipart.replace(b'--XYZ\r\n', b'--XYZ  \t\r\n').replace(b'--XYZ--', b'--XYZ-- ')
    # A child boundary that begins with the parent's.
    out['raw-prefix-boundary'] = (
        b'Content-Type: multipart/mixed; boundary="=_abc"\r\n\r\n'
        b'--=_abc\r\nContent-Type: multipart/alternative; boundary="=_abc_1"\r\n\r\n'
        b'--=_abc_1\r\nContent-Type: text/plain\r\n\r\nplain\r\n'
        b'--=_abc_1\r\nContent-Type: text/html\r\n\r\n<b>html</b>\r\n'
        b'--=_abc_1--\r\n'
        b'--=_abc\r\nContent-Type: application/octet-stream\r\n\r\nbytes\r\n'
        b'--=_abc--\r\n')
    # Boundary in quotes holding ';', and parameters in odd case and order.
    out['raw-quoted-boundary'] = (
        b'Content-Type: Multipart/Mixed; BOUNDARY="a;b c"; charset=us-ascii\r\n\r\n'
        b'--a;b c\r\nContent-Type: TEXT/PLAIN; Charset="ISO-8859-1"\r\nContent-Transfer-Encoding: Quoted-Printable\r\n\r\n'
        b'caf=E9 =\r\nsoft break\r\n--a;b c--\r\n')
    # 8-bit header bytes and a Latin-1 file name, duplicate headers.
    out['raw-8bit-headers'] = (
        b'Subject: caf\xe9 cr\xe8me\r\nSubject: second\r\nReceived: one\r\nReceived: two\r\n'
        b'Content-Type: multipart/mixed; boundary=B\r\n\r\n'
        b'--B\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n\xe9t\xe9\r\n'
        b'--B\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename="r\xe9sum\xe9.txt"\r\n\r\n'
        b'data\r\n--B--\r\n')
    # A part whose header block runs straight into the next delimiter, an
    # empty part, a part without headers.
    out['raw-empty-parts'] = (
        b'Content-Type: multipart/mixed; boundary=E\r\n\r\n'
        b'--E\r\nContent-Type: text/plain\r\n--E\r\n\r\nno headers\r\n--E\r\nContent-Type: text/plain\r\n\r\n\r\n--E--\r\n')
    # RFC 2231 continuations, encoded and plain.
    out['raw-2231-continuations'] = (
        b'Content-Type: multipart/mixed; boundary=C\r\n\r\n'
        b'--C\r\nContent-Type: application/octet-stream\r\n'
        b'Content-Disposition: attachment;\r\n filename*0*=UTF-8\'\'%E2%82%AC%20rate;\r\n filename*1*=%20+%20tax.txt\r\n\r\nx\r\n'
        b'--C\r\nContent-Type: application/octet-stream\r\n'
        b'Content-Disposition: attachment; filename*0="long name ";\r\n filename*1="in two.txt"\r\n\r\ny\r\n'
        b'--C--\r\n')
    # Lines ending in CR alone.
    out['raw-bare-cr'] = multipart.replace(crlf, b'\r')
    # A multipart without a boundary parameter stays one part.
    out['raw-no-boundary'] = b'Content-Type: multipart/mixed\r\n\r\n--X\r\nContent-Type: text/plain\r\n\r\nx\r\n--X--\r\n'
    # Folded Content-Type header, tab continuation.
    out['raw-folded'] = (b'Content-Type: multipart/alternative;\r\n\tboundary="fold"\r\n\r\n'
                         b'--fold\r\nContent-Type: text/plain;\r\n charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n'
                         b'w6TDtsO8\r\n--fold--\r\n')
    # A backslash in a file name in each way a header may spell it: quoted
    # with the escape and without, as a bare token, in RFC 2231 values
    # (percent-encoded, raw, quoted), in continuations and in encoded words,
    # in Content-Disposition's filename and in Content-Type's name.
    spellings = [b'"back\\\\slash.txt"', b'"back\\slash.txt"', b'back\\slash.txt',
                 b"*=utf-8''back%5Cslash.txt", b"*=utf-8''back\\slash.txt", b"*=\"utf-8''back\\\\slash.txt\"",
                 b"*0*=utf-8''back%5C; {key}*1*=slash.txt", b"*0*=utf-8''back\\; {key}*1*=slash.txt",
                 b'*0="back\\\\sl"; {key}*1="ash.txt"', b'*0="back\\sl"; {key}*1="ash.txt"',
                 b'"=?utf-8?Q?back=5Cslash.txt?="', b'"=?utf-8?Q?back\\slash.txt?="',
                 b'"=?utf-8?B?YmFja1xzbGFzaC50eHQ=?="', b'=?iso-8859-1?Q?b=E4ck\\sl=E4sh.txt?=']
    parts = []
    for k, spelling in enumerate(spellings):
        for key, header in ((b'filename', b'Content-Type: application/octet-stream\r\nContent-Disposition: attachment; '),
                            (b'name', b'Content-Type: application/octet-stream; ')):
            value = spelling.replace(b'{key}', key)
            sep = b'' if value.startswith(b'*') else b'='
            parts.append(b'--S\r\n' + header + key + sep + value + b'\r\n\r\npart %d\r\n' % k)
    out['raw-backslash-names'] = (b'Content-Type: multipart/mixed; boundary=S\r\n\r\n' +
                                  b''.join(parts) + b'--S--\r\n')
    return out


def line_end_variants(messages):
    """Each message with its lines ending in LF alone, and with LF and CR LF
    mixed line by line (a message stored by one tool and added to by
    another); the first line of a mixed one ends in either."""
    out = {}
    for name, data in messages.items():
        if b'\r\n' not in data:
            continue
        lines = data.split(b'\r\n')
        out[name + '-lf'] = b'\n'.join(lines)
        for seed in (1, 2):
            rng = random.Random(name + str(seed))
            ends = [b'\n' if (k == 0 and seed == 1) or (k > 0 and rng.random() < 0.5) else b'\r\n'
                    for k in range(len(lines) - 1)]
            out['%s-mixed%d' % (name, seed)] = b''.join(line + end for line, end in zip(lines, ends)) + lines[-1]
    return out


def large_messages():
    out = {}
    big = MIMEMultipart('mixed')
    big.attach(text_part('utf-8', cte='quoted-printable'))
    for k in range(4):
        part = MIMEApplication(binary(2 * 1024 * 1024, 100 + k), Name='big%d.bin' % k)
        big.attach(part)
    out['large-attachments'] = as_bytes(big)
    text = ('Lorem ipsum dolor sit amet, café crème, naïve — ' * 40 + '\n') * 2000
    qp = MIMEText(text, 'plain', 'utf-8')
    del qp['Content-Transfer-Encoding']
    qp.set_payload(text.encode('utf-8'))
    encoders.encode_quopri(qp)
    out['large-qp'] = as_bytes(qp)
    return out


def generate(folder, large):
    os.makedirs(folder, exist_ok=True)
    for old in glob.glob(os.path.join(folder, '*.eml')):
        os.unlink(old)
    messages = built_messages()
    messages.update(raw_messages())
    messages.update(line_end_variants(dict(messages)))
    if large:
        messages.update(large_messages())
    for name, data in messages.items():
        with open(os.path.join(folder, name + '.eml'), 'wb') as f:
            f.write(data)
    for path in sorted(glob.glob(os.path.join(PYTHON_TEST_DATA, 'msg_*.txt'))):
        shutil.copyfile(path, os.path.join(folder, 'python-' + os.path.basename(path)[:-4] + '.eml'))
    for path in DEBIAN_SAMPLES:
        if os.path.exists(path):
            shutil.copyfile(path, os.path.join(folder, 'debian-' + os.path.basename(path)))


def filename_of(part):
    name = part.get_filename()
    if name is None:
        return b''
    if '=?' in name:
        try:
            name = str(email.header.make_header(email.header.decode_header(name)))
        except Exception:
            pass
    return name.encode('utf-8', 'surrogateescape')


def type_of(part):
    header = part.get('content-type')
    if header is None or '/' not in str(header).split(';')[0]:
        return '(default)'
    return part.get_content_type()


def walk(name, part, depth, lines):
    ctype = type_of(part)
    charset = part.get_param('charset')
    if isinstance(charset, tuple):
        charset = email.utils.collapse_rfc2231_value(charset)
    charset = (charset or '').lower()
    fname = filename_of(part).hex()
    if part.get_content_maintype() == 'message' and ctype != '(default)':
        lines.append('\t'.join([name, str(depth), ctype, charset, fname, '-']))
        return
    if part.is_multipart():
        lines.append('\t'.join([name, str(depth), ctype, charset, fname, '-']))
        for child in part.get_payload():
            walk(name, child, depth + 1, lines)
        return
    body = part.get_payload(decode=True) or b''
    lines.append('\t'.join([name, str(depth), ctype, charset, fname, body.hex()]))


def expect(folder):
    lines = []
    for path in sorted(glob.glob(os.path.join(folder, '*.eml'))):
        # From bytes: a file would be read with universal newlines.
        with open(path, 'rb') as f:
            msg = email.message_from_bytes(f.read(), policy=email.policy.compat32)
        walk(os.path.basename(path), msg, 0, lines)
    sys.stdout.write('\n'.join(lines) + '\n')


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == 'generate':
        generate(sys.argv[2], '--large' in sys.argv[3:])
    elif len(sys.argv) == 3 and sys.argv[1] == 'expect':
        expect(sys.argv[2])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main())
