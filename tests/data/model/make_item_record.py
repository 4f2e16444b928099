#!/usr/bin/env python3
"""Writes item_record.bin: the session record of the item that test_item.cpp builds in
GoldenItem(), laid out by hand field by field, independently of the C++ writer."""
import struct

def s(text):
    b = text.encode()
    b = b.split(b"\0")[0]
    n = len(b)
    if n < 0xFF:
        prefix = struct.pack("<B", n)
    elif n < 0xFFFE:
        prefix = b"\xff" + struct.pack("<H", n)
    else:
        prefix = b"\xff\xff\xff" + struct.pack("<I", n)
    return prefix + b

def i(v):
    return struct.pack("<i", v)

times = bytes(range(1, 9)) + i(0) + i(1) + bytes(range(0xF0, 0xF8)) + struct.pack(
    "<7q", 4200, 4250, 5000, 5010, 5100, -1, 3000)
assert len(times) == 80

record = b"".join([
    s("http://www.example.com/a/b?q=1"), s("http"), s("1.1"), s("www.example.com"),
    s("/a/b"), s("?q=1\0hidden"), s("alice"), s("browser *64"), s("POST"), s("200 OK"),
    i(1), s("c" * 300), i(1), i(1), s("93.184.216.34:80"), i(0),
    times,
    s("POST /a/b?q=1 HTTP/1.1\r\nContent-Type: text/plain\r\n\r\n"), s("text/plain"), i(3), i(3),
    i(1) + i(3) + b"a=b",
    s("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"), s("text/html"), i(5), i(-7),
    i(2) + i(0) + i(5) + b"hello",
])
open("item_record.bin", "wb").write(record)
