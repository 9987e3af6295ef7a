#!/usr/bin/env python3
# Writes the RFC 3464 delivery status notifications the bounce tests read,
# built with python3's email package: run it in this folder to make them
# again.
from email.message import EmailMessage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.mime.message import MIMEMessage
from email.message import Message


def dsn(name, subject, human, action, status, diagnostic):
    report = MIMEMultipart("report", report_type="delivery-status")
    report["From"] = "MAILER-DAEMON@mx.example.test"
    report["To"] = "sender@example.test"
    report["Subject"] = subject
    report["Message-ID"] = "<%s@mx.example.test>" % name
    report.attach(MIMEText(human, "plain", "us-ascii"))
    per_message = Message()
    per_message["Reporting-MTA"] = "dns; mx.example.test"
    per_recipient = Message()
    per_recipient["Final-Recipient"] = "rfc822; someone@example.test"
    per_recipient["Action"] = action
    per_recipient["Status"] = status
    per_recipient["Diagnostic-Code"] = "smtp; " + diagnostic
    status_part = Message()
    status_part.set_type("message/delivery-status")
    status_part.set_payload([per_message, per_recipient])
    report.attach(status_part)
    original = EmailMessage()
    original["From"] = "sender@example.test"
    original["To"] = "someone@example.test"
    original["Subject"] = "Our newsletter"
    original.set_content("Hello.\n")
    report.attach(MIMEMessage(original))
    with open(name + ".eml", "wb") as f:
        f.write(report.as_bytes().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))


# Permanent: the mailbox does not exist.
dsn("hard", "Undeliverable: Our newsletter",
    "Your message could not be delivered.\n\n<someone@example.test>: host mx.example.test said:\n"
    "550 5.1.1 User unknown\n", "failed", "5.1.1",
    "550 5.1.1 <someone@example.test>: User unknown")
# Temporary: the mailbox is full, said only in the status part.
dsn("soft_status_only", "Undeliverable: Our newsletter", "Your message could not be delivered.\n", "failed",
    "5.2.2", "552 5.2.2 Mailbox full")
# A delay notice.
dsn("delay", "Delivery Status Notification (Delay)", "Delivery to the recipient is delayed.\n", "delayed",
    "4.4.7", "451 4.4.7 Delivery time expired, still trying")
# Not a bounce: an ordinary delivery report of success.
dsn("relayed", "Relayed: Our newsletter", "Your message was relayed.\n", "relayed", "2.0.0", "250 2.0.0 OK")
