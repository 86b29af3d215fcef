#!/usr/bin/python3
"""Lighthouse (npm, web/tests/package.json) on the page, with Debian's chromium.

Usage: web/tests/lighthouse.py --site build-web/site --lighthouse web/tests/node_modules/lighthouse
           --out build-web/browser

Serves the site on 127.0.0.1 and audits the empty page, and the page opened by a link to the
lossless example (checked at once), in Lighthouse's default (phone) and desktop forms. Prints
the four category scores of each, and fails when accessibility, best practices or SEO is
below 95. Performance is a timing: it moves with the machine's load, so it is a figure, printed
and marked when below 95, never a pass or a fail. When a first run gives any score below 95,
four more runs are made and each category's median of the five counts (as Lighthouse's own
guidance for CI has it); all five are printed. The
reports are left in --out as lighthouse-*.json.
"""
import argparse
import base64
import functools
import http.server
import json
import os
import subprocess
import sys
import threading

MINIMUM = 95
TIMED = {"performance"}  # figures only: a score on a clock passes or fails with the machine's load
FLAGS = ["--headless=new", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
         "--disable-default-apps", "--disable-sync", "--disable-extensions", "--no-first-run",
         "--disable-domain-reliability", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, format, *args):
        pass


def audit(args, flags, address, name, form, run):
    """One Lighthouse run: the four scores (0 to 100) and the report."""
    report = os.path.join(args.out, "lighthouse-%s%s.json" % (name, "" if run == 1 else "-%d" % run))
    command = ["node", os.path.join(args.lighthouse, "cli", "index.js"), address, "--quiet",
               "--output=json", "--output-path=" + report, "--chrome-flags=" + " ".join(flags)]
    if form == "desktop":
        command.append("--preset=desktop")
    subprocess.run(command, check=True, env=dict(os.environ, CHROME_PATH="/usr/bin/chromium"), timeout=240)
    with open(report) as f:
        result = json.load(f)
    return {k: round(v["score"] * 100) for k, v in result["categories"].items()}, result


def explain_low(result, category):
    for ref in result["categories"][category]["auditRefs"]:
        audit = result["audits"][ref["id"]]
        if ref.get("weight") and audit.get("score") is not None and audit["score"] < 1:
            print("  %s: %s %s" % (category, ref["id"], audit.get("displayValue", "")))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--lighthouse", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=args.site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    flags = FLAGS + (["--no-sandbox"] if hasattr(os, "geteuid") and os.geteuid() == 0 else [])
    with open(os.path.join(args.site, "..", "..", "examples", "lossless.txt"), "rb") as f:
        example = base64.urlsafe_b64encode(f.read()).decode().rstrip("=")
    url = "http://127.0.0.1:%d/index.html" % server.server_address[1]
    low = 0
    try:
        for name, address in [("empty", url), ("linked-example", url + "#s=" + example)]:
            for form in ["mobile", "desktop"]:
                runs = [audit(args, flags, address, "%s-%s" % (name, form), form, 1)]
                if min(runs[0][0].values()) < MINIMUM:
                    runs += [audit(args, flags, address, "%s-%s" % (name, form), form, k) for k in (2, 3, 4, 5)]
                for scores, _ in runs:
                    print("lighthouse %s (%s): %s" % (name, form, ", ".join("%s %d" % kv for kv in scores.items())))
                median = {c: sorted(scores[c] for scores, _ in runs)[len(runs) // 2] for c in runs[0][0]}
                if len(runs) > 1:
                    print("lighthouse %s (%s), median of %d: %s" % (name, form, len(runs), ", ".join("%s %d" % kv for kv in median.items())))
                for category, score in median.items():
                    if score < MINIMUM:
                        low += category not in TIMED
                        print("  %s %d, below %d%s:" % (category, score, MINIMUM,
                                                        " (a figure, not a failure)" if category in TIMED else ""))
                        explain_low(runs[-1][1], category)
    finally:
        server.shutdown()
    print("lighthouse: %d scores below %d in accessibility, best practices and SEO" % (low, MINIMUM))
    return 1 if low else 0


if __name__ == "__main__":
    sys.exit(main())
