#!/usr/bin/env python3
"""Writes upload.har: one POST whose 70,000-byte binary body needs three record packets
(32768 + 32768 + 4464) and whose 40,000-byte response needs two. The bodies hold every byte
value, so a client that treats packets as text or stops at a NUL byte is caught."""
import base64
import json
import pathlib


def body(size, seed):
    return bytes((i * 7 + seed + i // 251) & 0xFF for i in range(size))


def main():
    request = body(70000, 3)
    response = body(40000, 11)
    har = {
        "log": {
            "version": "1.2",
            "creator": {"name": "fixture", "version": "1"},
            "browser": {"name": "uploader.exe", "version": "1"},
            "entries": [{
                "startedDateTime": "2024-03-01T10:00:00.000Z",
                "time": 120,
                "serverIPAddress": "127.0.0.1",
                "request": {
                    "method": "POST",
                    "url": "http://upload.test/files/blob?name=a%20b",
                    "httpVersion": "HTTP/1.1",
                    "headers": [
                        {"name": "Host", "value": "upload.test"},
                        {"name": "Content-Type", "value": "application/octet-stream"},
                        {"name": "Content-Length", "value": str(len(request))},
                    ],
                    "bodySize": len(request),
                    "postData": {"mimeType": "application/octet-stream",
                                 "text": base64.b64encode(request).decode(),
                                 "encoding": "base64"},
                },
                "response": {
                    "status": 201,
                    "statusText": "Created",
                    "httpVersion": "HTTP/1.1",
                    "headers": [
                        {"name": "Content-Type", "value": "application/octet-stream"},
                        {"name": "Content-Length", "value": str(len(response))},
                    ],
                    "bodySize": len(response),
                    "content": {"size": len(response), "mimeType": "application/octet-stream",
                                "text": base64.b64encode(response).decode(),
                                "encoding": "base64"},
                },
                "timings": {"blocked": 1, "dns": 1, "connect": 5, "send": 40, "wait": 50,
                            "receive": 23},
            }],
        }
    }
    out = pathlib.Path(__file__).with_name("upload.har")
    out.write_text(json.dumps(har, indent=1) + "\n")


if __name__ == "__main__":
    main()
