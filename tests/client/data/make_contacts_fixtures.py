#!/usr/bin/env python3
"""Writes contacts_v1.dat and contacts_v2.dat beside itself: address books in
the two older forms, encrypted with python3-cryptography's Blowfish under
the default legacy keys (client/legacy_keys.cpp), independently of the
program's own cipher code.

Form: 56-byte header (magic 0x06A33A45, header length 56, version, 44-byte
password field: version 2 holds the password's stored string, cut to 43
bytes and zero-terminated), then the body's stored string. A stored string
is the bytes, zeros and the length as u32 little-endian, (n + 11) & ~7
bytes, each 8-byte block enciphered alone. The program reads key bytes as
little-endian words, so the published cipher's key is each group of four
bytes reversed.
"""

import os
import struct

from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
from cryptography.hazmat.primitives.ciphers import Cipher, modes

BODY_V1 = bytes.fromhex(
    "FA924991B5B57820AD48A109A941F4A641ED0D1936ED67E5F8DE63AA82C4DDDF"
    "E32CCF8CF2E37B0201C9800F4D39C0DEC18E4ADA93F750A7")
BODY_V2 = bytes.fromhex(
    "37842B5F968E2F85DF1F01E0C6A0683E106D5C1B07C6C411F2278B76D8662302"
    "D1F656E7A7ED03375677915211652BF37BBDA427621DA02F")
HEADER = bytes.fromhex(
    "DEE364A5E8C8A775D5C973E7C73F8D8F5328D351875C3B2F8286F174C3D43BE5"
    "7B69941806514461B82F702FF0E0BDEE0636969E34E4E653")


def stored_string(key, plain):
    published = b"".join(key[i:i + 4][::-1] for i in range(0, len(key), 4))
    n = len(plain)
    total = (n + 11) & ~7
    data = plain + bytes(total - n - 4) + struct.pack("<I", n)
    enc = Cipher(Blowfish(published), modes.ECB()).encryptor()
    return enc.update(data) + enc.finalize()


HEADER_ROW = ("E-mail Display Name,First Name,Middle Name,Last Name,Title,Suffix,Initials,Home Street,"
              "Home Street 2,Home City,Home State,Home Postal Code,Home Country,Home Phone,Mobile Phone,"
              "Car Phone,Home Fax,E-mail Address,Web Page,IM Address,Company,Job Title,Profession,Department,"
              "Office Location,Business Street,Business Street 2,Business City,Business State,"
              "Business Postal Code,Business Country,Business Phone,Business Fax,Manager's Name,"
              "Assistant's Name,Assistant's Phone,Gender,Spouse,Birthday,Anniversary,Nickname,Children,Notes,"
              "Company Web Page,Custom,Groups,Email2,PrefersText,Siblings,Assistant's Email,Mother,Father,"
              "Deathday,Salutation,Favorite")


def row(values):
    fields = [""] * 55
    for i, v in values.items():
        if any(c in v for c in ',"\t\r\n;|'):
            v = '"' + v.replace('"', '""') + '"'
        fields[i] = v
    return ",".join(fields)


def csv_text():
    assert len(HEADER_ROW.split(",")) == 55
    rows = [
        row({0: "Ann Lee", 1: "Ann", 3: "Lee", 17: "ann@example.com", 20: "B\u00fcro", 38: "05/09/1970",
             44: "Field,Value\r\nHobby,Chess\r\n", 45: "Golf, Family", 47: "1"}),
        row({0: "Smith, Bob", 17: "Bob <bob@example.com>", 42: "two\r\nlines"}),
    ]
    return ("\ufeff" + HEADER_ROW + "\r\n" + "\r\n".join(rows) + "\r\n").encode("utf-8")


def store_file(version, password):
    field = bytearray(44)
    if password:
        c = stored_string(HEADER, password)[:43]
        cut = c.find(b"\0")
        c = c if cut < 0 else c[:cut]
        field[:len(c)] = c
    body_key = BODY_V1 if version == 1 else BODY_V2
    return struct.pack("<III", 0x06A33A45, 56, version) + bytes(field) + stored_string(body_key, csv_text())


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "contacts_v1.dat"), "wb") as f:
        f.write(store_file(1, b""))
    with open(os.path.join(here, "contacts_v2.dat"), "wb") as f:
        f.write(store_file(2, b"open sesame"))


if __name__ == "__main__":
    main()
