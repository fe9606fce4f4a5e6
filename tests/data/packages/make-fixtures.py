#!/usr/bin/env python3
"""Writes the small package fixtures of this folder byte by byte from the package layout,
without any of the program's code: run `python3 make-fixtures.py` here to remake them."""
import hashlib


def varint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def element(tag, value):
    return varint(tag) + varint(len(value)) + value


def integer(n, min_bytes=0):
    le = bytearray()
    while n or len(le) < min_bytes:
        le.append(n & 0xFF)
        n >>= 8
    return element(1, bytes(le))


def text(s):
    return element(2, s.encode("latin-1"))


files = [("Harga", "Harga.enc", b"0123456789"),
         ("Syarat \xe9t\xe9", "Syarat \xe9t\xe9.enc", bytes(range(20)))]
wrapped = b"V1JBUFBFRC1LRVk="  # Base64 text standing in for a wrapped key

categories = b""
data = b""
for ident, name, content in files:
    record = text(ident) + text(name) + integer(len(data)) + integer(len(content)) + \
        element(0, hashlib.sha1(content).digest())
    categories += element(4, integer(1) + element(4, record))
    data += b"\x01" + content
sender = element(4, text("PT Contoh") + text("DRUVO Contoh") + text("0A:1B:2C:3D:4E:5F") +
                 element(0, bytes(512)))
body = text("QLT") + element(0, wrapped) + integer(len(files), 4) + element(4, categories) + \
    sender + b"\x05" + varint(len(data)) + data
package = body + element(0, hashlib.sha1(body).digest())

with open("two-categories.rhs", "wb") as f:
    f.write(package)
# Cut in the middle of the category list: the header cannot be read whole.
cut = len(text("QLT") + element(0, wrapped) + integer(2, 4)) + 40
with open("truncated-in-category-list.rhs", "wb") as f:
    f.write(package[:cut])
