#!/usr/bin/python3
"""The spam scorer's corpus: spam-like and ordinary messages.

  spam_corpus.py generate OUT [--count N]
      Writes N spam-like messages (OUT/spam/NNNN.eml) and N ordinary ones
      (OUT/ham/NNNN.eml), 200 of each by default, built with python3's email
      package from a fixed seed, so every run writes the same bytes except
      for the dates, which are relative to today. Spam-like messages carry
      the marks spam carries: shouted or disguised words (V1agra, C@$h),
      HTML bodies that are one image and a line of text, links to bare IP
      addresses, link texts that name another host than the link, very long
      tracking links, Base64 bodies, foreign charsets, missing or odd dates,
      forged senders, hidden attachment extensions. Ordinary messages are
      conversations, replies with quotes, newsletters with a text and an
      HTML part, messages with PDF and image attachments, and mail in
      accented Western text. When the spamassassin package is installed, its
      two sample messages are copied in as OUT/spam/sample-spam.eml and
      OUT/ham/sample-nonspam.eml.
"""

import email.charset
import email.header
import email.policy
import email.utils
import glob
import gzip
import os
import random
import shutil
import sys
import time
from email.mime.application import MIMEApplication
from email.mime.image import MIMEImage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

# Ordinary mail sends UTF-8 text quoted-printable; only the spam that wants
# to hide its words picks Base64 (koi8-r below).
email.charset.add_charset("utf-8", email.charset.SHORTEST, email.charset.QP, "utf-8")

POLICY = email.policy.compat32.clone(linesep="\r\n")  # CR LF line ends

FIRST = ["Anna", "Ben", "Clara", "David", "Eva", "Frank", "Greta", "Hugo", "Ines", "Jonas"]
LAST = ["Meyer", "Novak", "Olsen", "Petit", "Quinn", "Rossi", "Silva", "Tanaka", "Usman", "Vogel"]
DOMAINS = ["example.com", "example.org", "example.net", "mail.example.com", "lists.example.org"]
TOPICS = ["the budget review", "Friday's meeting", "the garden project", "our trip to Lisbon",
          "the quarterly report", "the new printer", "dinner on Saturday", "the school concert"]
SENTENCES = [
    "I had a look at the figures you sent and they seem fine to me.",
    "Could you send me the latest version before noon?",
    "We moved the meeting to the small room on the second floor.",
    "Thanks again for your help last week, it made a real difference.",
    "The children enjoyed the afternoon very much.",
    "Let me know whether Tuesday or Wednesday suits you better.",
    "I attached the notes from yesterday; the second page has the open points.",
    "The train was late again, so I will join by phone.",
    "Please remember to bring the keys for the storage room.",
    "Nous pourrions d\u00e9jeuner ensemble apr\u00e8s la r\u00e9union.",
    "Die Unterlagen f\u00fcr M\u00fcnchen liegen im gr\u00fcnen Ordner.",
]
SPAM_WORDS = ["viagra", "cialis", "lottery", "winner", "casino", "free money", "cash prize",
              "replica watches", "weight loss", "act now", "credit approval", "bitcoin doubler"]
DISGUISES = {"a": ["@", "4", "\u00e0"], "i": ["1", "!", "|"], "o": ["0", "\u00f6"], "s": ["$", "5"],
             "e": ["3", "\u00e9"]}

TINY_GIF = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00"
            b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")
TINY_PDF = (b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Count 0"
            b"/Kids[]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n")


def person(rng):
    first, last = rng.choice(FIRST), rng.choice(LAST)
    domain = rng.choice(DOMAINS)
    return "%s %s" % (first, last), "%s.%s@%s" % (first.lower(), last.lower(), domain)


def date_text(days_ago):
    return email.utils.formatdate(time.time() - days_ago * 86400, localtime=True)


def disguise(rng, word):
    out = []
    for c in word:
        if c in DISGUISES and rng.random() < 0.5:
            out.append(rng.choice(DISGUISES[c]))
        else:
            out.append(c)
    return "".join(out)


def headers(msg, rng, sender, recipient, subject, days_ago=0.1, date=True):
    name, address = sender
    msg["Return-Path"] = "<%s>" % address
    msg["Received"] = ("from mx.%s ([192.0.2.%d]) by mail.example.net; %s"
                       % (address.split("@")[1], rng.randint(1, 254), date_text(days_ago)))
    msg["From"] = email.utils.formataddr((name, address))
    msg["To"] = email.utils.formataddr(recipient)
    # Accented look-alikes go out as encoded words, as spam sends them.
    msg["Subject"] = subject if subject.isascii() else email.header.Header(subject, "utf-8")
    if date:
        msg["Date"] = date_text(days_ago)
    msg["Message-ID"] = email.utils.make_msgid(domain=address.split("@")[1])
    return msg


def ham(rng, recipient):
    sender = person(rng)
    topic = rng.choice(TOPICS)
    body = "Hi %s,\n\n%s\n\nBest,\n%s\n" % (
        recipient[0].split()[0], " ".join(rng.sample(SENTENCES, rng.randint(2, 5))), sender[0].split()[0])
    kind = rng.randint(0, 4)
    if kind == 0:
        msg = MIMEText(body, "plain", "utf-8")
        subject = "About %s" % topic
    elif kind == 1:
        quoted = "\n".join("> " + line for line in rng.sample(SENTENCES, 3))
        msg = MIMEText(body + "\nOn Monday you wrote:\n" + quoted + "\n", "plain", "iso-8859-1"
                       if all(ord(c) < 256 for c in body + quoted) else "utf-8")
        subject = "Re: %s" % topic.capitalize()
    elif kind == 2:
        msg = MIMEMultipart("alternative")
        msg.attach(MIMEText(body, "plain", "utf-8"))
        items = "".join("<li>%s</li>" % s for s in rng.sample(SENTENCES, 3))
        msg.attach(MIMEText("<html><body><h1>News about %s</h1><p>%s</p><ul>%s</ul>"
                            "<p>Read more on <a href=\"https://www.example.org/news/%d\">our site</a>.</p>"
                            "</body></html>" % (topic, body.replace("\n", "<br>"), items, rng.randint(1, 999)),
                            "html", "utf-8"))
        subject = "Newsletter: %s" % topic
    elif kind == 3:
        msg = MIMEMultipart("mixed")
        msg.attach(MIMEText(body, "plain", "utf-8"))
        part = MIMEApplication(TINY_PDF, "pdf")
        part.add_header("Content-Disposition", "attachment", filename="notes-%d.pdf" % rng.randint(1, 99))
        msg.attach(part)
        subject = "Notes from %s" % topic
    else:
        msg = MIMEMultipart("mixed")
        msg.attach(MIMEText(body + "\nPhotos from the weekend attached.\n", "plain", "utf-8"))
        image = MIMEImage(TINY_GIF, "gif")
        image.add_header("Content-Disposition", "attachment", filename="photo.gif")
        msg.attach(image)
        subject = "Photos: %s" % topic
    return headers(msg, rng, sender, recipient, subject, days_ago=rng.uniform(0, 3))


def spam(rng, recipient):
    word = rng.choice(SPAM_WORDS)
    shown = disguise(rng, word)
    kind = rng.randint(0, 7)
    sender = ("%s %s" % (rng.choice(FIRST), rng.choice(LAST)),
              "%s%d@%s" % (rng.choice(["promo", "deals", "info", "win"]), rng.randint(1, 999),
                           rng.choice(["offer.test", "cheap-pills.test", "prize-center.test"])))
    subject = rng.choice(["%s TODAY ONLY!!!" % shown.upper(), "you are a %s" % shown,
                          "RE: YOUR %s" % shown.upper(), "Get %s now $$$" % shown])
    ip = "198.51.100.%d" % rng.randint(1, 254)
    days_ago, date = 0.1, True
    if kind == 0:  # one image and a line of text
        msg = MIMEMultipart("related")
        msg.attach(MIMEText("<html><body><img src=\"cid:x\"><p>%s</p></body></html>" % shown, "html"))
        image = MIMEImage(TINY_GIF, "gif")
        image.add_header("Content-ID", "<x>")
        msg.attach(image)
    elif kind == 1:  # a misdirected link
        msg = MIMEText("<html><body><p>Your account needs attention.</p><a href=\"http://%s/login\">"
                       "http://www.mybank.example.com/login</a></body></html>" % ip, "html")
    elif kind == 2:  # a long tracking link in plain text, shouted
        msg = MIMEText("%s!!! %s!!! CLICK HERE: http://track.offer.test/%s\n$$$ 100%% FREE $$$\n"
                       % (shown.upper(), word.upper(), "x" * rng.randint(120, 300)), "plain")
    elif kind == 3:  # Base64 body in a foreign charset
        msg = MIMEText("\u0412\u044b \u0432\u044b\u0438\u0433\u0440\u0430\u043b\u0438 %s! "
                       "http://%s/claim" % (word, ip), "plain", "koi8-r")
    elif kind == 4:  # a hidden attachment extension
        msg = MIMEMultipart("mixed")
        msg.attach(MIMEText("Please see the invoice attached.", "plain"))
        part = MIMEApplication(b"MZ\x90\x00not really a program", "octet-stream")
        part.add_header("Content-Disposition", "attachment", filename="invoice.pdf" + " " * 12 + ".exe")
        msg.attach(part)
    elif kind == 5:  # dated in the future, one line of HTML
        msg = MIMEText("<html><body>%s - %s - %s</body></html>" % (shown, word, shown), "html")
        days_ago = -10
    elif kind == 6:  # no date, symbols
        msg = MIMEText("$$$ %s $$$ ### %s ### !!! %s !!! *** ~~~ >>> <<<" % (shown, shown, word), "plain")
        date = False
    else:  # many curses in plain text
        msg = MIMEText("Dear friend, %s. %s and %s are waiting. Claim your %s before it is gone.\n"
                       % tuple(disguise(rng, rng.choice(SPAM_WORDS)) for _ in range(4)), "plain", "utf-8")
    return headers(msg, rng, sender, recipient, subject, days_ago=days_ago, date=date)


def write(msg, path):
    with open(path, "wb") as f:
        f.write(msg.as_bytes(policy=POLICY))


def spamassassin_samples():
    """The spamassassin package's two sample messages, where installed."""
    found = {}
    for name in ("sample-spam.txt", "sample-nonspam.txt"):
        for path in glob.glob("/usr/share/doc/spamassassin/examples/" + name + "*"):
            opener = gzip.open if path.endswith(".gz") else open
            with opener(path, "rb") as f:
                found[name] = f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    return found


def generate(out, count):
    rng = random.Random(20261214)
    recipient = ("Robin Reader", "robin@example.com")
    for sub in ("spam", "ham"):
        shutil.rmtree(os.path.join(out, sub), ignore_errors=True)
        os.makedirs(os.path.join(out, sub))
    for i in range(count):
        write(spam(rng, recipient), os.path.join(out, "spam", "%04d.eml" % i))
        write(ham(rng, recipient), os.path.join(out, "ham", "%04d.eml" % i))
    samples = spamassassin_samples()
    if "sample-spam.txt" in samples:
        with open(os.path.join(out, "spam", "sample-spam.eml"), "wb") as f:
            f.write(samples["sample-spam.txt"])
    if "sample-nonspam.txt" in samples:
        with open(os.path.join(out, "ham", "sample-nonspam.eml"), "wb") as f:
            f.write(samples["sample-nonspam.txt"])


def main(argv):
    if len(argv) >= 3 and argv[1] == "generate":
        count = 200
        if len(argv) == 5 and argv[3] == "--count":
            count = int(argv[4])
        generate(argv[2], count)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
