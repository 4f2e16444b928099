#!/usr/bin/env python3
"""Writes the report fixtures from the shared captures (run from this folder):

session.har: six real transactions in capture order, bodies dropped (the report shows sizes, not
bodies): a POST of multiple-pages.har, two of noPages.har whose URLs carry "&" in their queries,
and the three of chrome.har (a 304, a failed connection, a 200 image).

hostile.har: one transaction whose URL and headers hold markup, script, quotes, ampersands, tabs
and line breaks, the cells that would break an unescaped page or an uncleaned TSV line."""
import json
import pathlib

SHARED = pathlib.Path(__file__).resolve().parents[4] / "shared" / "data" / "har"


def entries(name, picks):
    log = json.loads((SHARED / name).read_text(encoding="utf-8"))["log"]
    chosen = []
    for index in picks:
        entry = log["entries"][index]
        entry["response"].get("content", {}).pop("text", None)
        entry["response"]["content"].pop("encoding", None)
        entry.get("request", {}).get("postData", {}).pop("text", None)
        chosen.append(entry)
    return log, chosen


def write(name, browser, entries_):
    har = {"log": {"version": "1.2", "creator": {"name": "fixture", "version": "1"},
                   "browser": {"name": browser, "version": "1"}, "entries": entries_}}
    pathlib.Path(name).write_text(json.dumps(har, indent=1) + "\n", encoding="utf-8")


def main():
    # In the order they were captured: a transaction that starts before the first one of the
    # session is not stored by the program.
    session = []
    session += entries("multiple-pages.har", [1])[1]
    session += entries("noPages.har", [1, 2])[1]
    session += entries("chrome.har", [0, 1, 2])[1]
    for entry in session:
        entry.get("request", {}).pop("postData", None)
    write("session.har", "browser.exe", session)

    hostile = {
        "startedDateTime": "2024-03-01T10:00:00.000Z",
        "time": 250,
        "serverIPAddress": "127.0.0.1",
        "request": {
            "method": "GET",
            "url": "http://evil.test/a?x=<script>alert('x')</script>&y=\"q\"",
            "httpVersion": "HTTP/1.1",
            "headers": [{"name": "Host", "value": "evil.test"},
                        {"name": "X-Note", "value": "<b>bold</b> & \"quoted\"\tTabbed"}],
            "queryString": [], "cookies": [], "headersSize": -1, "bodySize": 0},
        "response": {
            "status": 200, "statusText": "OK", "httpVersion": "HTTP/1.1",
            "headers": [{"name": "Content-Type", "value": "text/html; a=\"<i>\""},
                        {"name": "X-Formula", "value": "=HYPERLINK(\"http://evil.test\")"}],
            "cookies": [], "content": {"size": 0, "mimeType": "text/html"},
            "redirectURL": "", "headersSize": -1, "bodySize": 0},
        "cache": {},
        "timings": {"blocked": -1, "dns": -1, "connect": -1, "send": 10, "wait": 200,
                    "receive": 40},
    }
    write("hostile.har", "<img src=x onerror=alert(1)>.exe", [hostile])


if __name__ == "__main__":
    main()
