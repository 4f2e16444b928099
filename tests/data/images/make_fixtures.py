#!/usr/bin/env python3
"""Writes the small image fixtures of the image view and Summary tests (run from this folder).

Hand-made where a tool would refuse to make the file: a PNG whose header announces 20000 x 20000
pixels, a truncated PNG, JPEGs with a sound and a corrupt EXIF block."""
import struct
import subprocess
import zlib


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, rows):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)  # 8-bit grey
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(rows))
            + png_chunk(b"IEND", b""))


def ifd(entries, next_offset, base):
    """entries: (tag, type, count, value bytes); values over 4 bytes go after the IFD at base."""
    out = struct.pack("<H", len(entries))
    extra = b""
    extra_at = base + 2 + 12 * len(entries) + 4
    for tag, kind, count, value in entries:
        if len(value) <= 4:
            out += struct.pack("<HHI", tag, kind, count) + value.ljust(4, b"\0")
        else:
            out += struct.pack("<HHII", tag, kind, count, extra_at + len(extra))
            extra += value
    return out + struct.pack("<I", next_offset) + extra


def exif_block():
    def ascii(text):
        return text.encode() + b"\0"
    # IFD0 at 8, the Exif IFD after it.
    ifd0_entries = [
        (0x010F, 2, len(ascii("Quorvane Optics")), ascii("Quorvane Optics")),
        (0x0110, 2, len(ascii("QX-100")), ascii("QX-100")),
        (0x0112, 3, 1, struct.pack("<H", 6)),
        (0x0132, 2, 20, ascii("2024:05:06 07:08:09")),
        (0x8769, 4, 1, struct.pack("<I", 0)),  # patched below
    ]
    first = ifd(ifd0_entries, 0, 8)
    exif_at = 8 + len(first)
    ifd0_entries[-1] = (0x8769, 4, 1, struct.pack("<I", exif_at))
    first = ifd(ifd0_entries, 0, 8)
    exif_entries = [
        (0xA002, 4, 1, struct.pack("<I", 640)),
        (0xA003, 4, 1, struct.pack("<I", 480)),
    ]
    tiff = b"II*\0" + struct.pack("<I", 8) + first + ifd(exif_entries, 0, exif_at)
    return b"Exif\0\0" + tiff


def with_app1(jpeg, payload):
    app1 = b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload
    return jpeg[:2] + app1 + jpeg[2:]


def magick(*args):
    return subprocess.run(["convert", *args], check=True, capture_output=True).stdout


open("ok_100x50.png", "wb").write(magick("-size", "100x50", "gradient:red-blue", "png:-"))
open("tall_1x100000.png", "wb").write(png(1, 100000, b"\0\x80" * 100000))
# The header says 20000 x 20000; the data is a single row, so the file stays tiny.
open("huge_20000x20000.png", "wb").write(png(20000, 20000, b"\0" + b"\x80" * 20000))
noise = magick("-size", "64x64", "xc:", "+noise", "Random", "png:-")
open("truncated.png", "wb").write(noise[: len(noise) // 2])
open("anim_delay0.gif", "wb").write(
    magick("-delay", "0", "-size", "16x8", "xc:red", "xc:lime", "xc:blue", "gif:-"))
open("anim_delay5.gif", "wb").write(
    magick("-delay", "5", "-size", "16x8", "xc:red", "xc:blue", "gif:-"))
jpeg = magick("-size", "32x24", "gradient:white-black", "-strip", "jpg:-")
open("exif.jpg", "wb").write(with_app1(jpeg, exif_block()))
# An IFD count that runs far past the block and offsets pointing nowhere.
corrupt = b"Exif\0\0" + b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", 0xFFFF) + b"\xff" * 40
open("corrupt_exif.jpg", "wb").write(with_app1(jpeg, corrupt))
