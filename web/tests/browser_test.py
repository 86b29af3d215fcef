#!/usr/bin/python3
"""The web page in real browsers: Debian's chromium (chromium-driver) or WebKitGTK's MiniBrowser
(webkit2gtk-driver, under xvfb-run), driven through selenium.

Usage (with Debian's interpreter, which has python3-selenium):
  /usr/bin/python3 web/tests/browser_test.py --engine chromium|webkit --site build-web/site \\
      --tool build/lossless-join --explain-tool build/lossless-join-explain --out build-web/browser \\
      [--axe web/tests/node_modules/axe-core/axe.min.js] [--windows-tool EXE --wine WINE]
      [--sparse FILE] [--chain FILE] [--long-chain FILE] [--slow FILE] [--only CASE,...]

Serves the site on 127.0.0.1 (a server that stops with the test, or by itself after a time
limit) and runs the page as a student would: each shipped example against the native tools,
stepping, practice mode, the shareable link, cancel and progress, keyboard-only use, a phone's
width, the print view, errors; each fault once mended has its case. With --axe, every state is
audited (WCAG 2.1 A and AA) and must have no violation. Saves a screenshot of each state at
1280x800 and at 390x844 in --out/ENGINE/. WebKit runs the page in a frame of the test's own
page, whose size the test sets: its window cannot be narrower than 447 pixels. Prints
"N passed, N failed".
"""
import argparse
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as ChromeService
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

LOSSLESS = "vesztes\u00e9gmentes"
LOSSY = "vesztes\u00e9ges"
SERVER_LIFETIME = 1200  # seconds; the server stops by itself after this at the latest
WIDE = (1280, 800)
PHONE = (390, 844)
SHOT_HEIGHT = 6000  # pixels of a long page's screenshot: its top, as a student reads it first
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
# The test's own page for WebKit: the site's page in a frame of a set size, at the top left
# of the window, whose shot is taken of the window: WebKitGTK's shots of an element of a tall
# window come out in part black. The window's own bar takes WINDOW_BAR pixels of its height.
WINDOW_BAR = 38
FRAME_PAGE = (b'<!DOCTYPE html><html><head><meta charset="utf-8"><title>frame</title></head>'
              b'<body style="margin:0;background:#777"><iframe id="page" width="1280" height="800" '
              b'style="border:0;display:block"></iframe></body></html>')


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}
    requests = []

    def log_message(self, format, *args):
        QuietHandler.requests.append(self.path)


def start_server(site):
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    timer = threading.Timer(SERVER_LIFETIME, server.shutdown)
    timer.daemon = True
    timer.start()
    return server, timer


def start_chromium(downloads, net_log):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ["--headless=new", "--disable-gpu", "--window-size=%d,%d" % WIDE,
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-default-apps", "--disable-sync", "--disable-extensions",
                 "--no-first-run", "--no-default-browser-check", "--metrics-recording-only",
                 "--disable-domain-reliability", "--disable-client-side-phishing-detection",
                 "--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication",
                 "--log-net-log=" + net_log, "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                 "--user-data-dir=" + tempfile.mkdtemp(prefix="lj-chromium-")]:
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver = webdriver.Chrome(service=ChromeService("/usr/bin/chromedriver"), options=options)
    driver.get_log("performance")  # the browser's own start page, before the test's
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    # The window's inner size, not its outer one, is the viewport.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": WIDE[0], "height": WIDE[1], "deviceScaleFactor": 1, "mobile": False})
    return driver


def start_webkit():
    options = webdriver.WebKitGTKOptions()
    options.binary_location = MINIBROWSER
    options.add_argument("--automation")
    return webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)


class Page:
    """The page under test in one engine, with the checks that read it."""

    def __init__(self, engine, driver, base, out, axe):
        self.engine = engine
        self.driver = driver
        self.base = base  # http://127.0.0.1:PORT/
        self.url = base + "index.html"
        self.out = out
        self.axe = axe
        self.size = WIDE
        self.urls = []  # Chromium: every URL the browser asked for, from its performance log
        self.audits = {}  # state -> violations found

    # ---- Loading, in either engine ----

    def load(self, fragment="", url=None):
        url = (url or self.url) + fragment
        if self.engine == "chromium":
            if "#" in url:  # a new document, not a move within the one open
                self.driver.get("about:blank")
            self.driver.get(url)
        else:
            self.driver.switch_to.default_content()
            self.driver.get(self.base + "frame.html")
            self.driver.set_window_size(self.size[0], self.size[1] + WINDOW_BAR)
            self.driver.execute_script("const f = document.getElementById('page');"
                                       "f.width = arguments[1]; f.height = arguments[2]; f.src = arguments[0];",
                                       url, *self.size)
            self.wait(lambda: self.driver.execute_script(
                "const d = document.getElementById('page').contentDocument;"
                "return !!d && d.readyState === 'complete' && d.URL !== 'about:blank';"), what="the frame")
            self.driver.switch_to.frame(self.driver.find_element(By.ID, "page"))
        if not url.startswith("file:"):
            self.wait(lambda: len(self.driver.find_elements(By.CSS_SELECTOR, "#example option")) > 1,
                      what="the examples menu")
        self.driver.execute_script(
            "window.ljErrors = [];"
            "addEventListener('error', (e) => window.ljErrors.push(String(e.message)));"
            "addEventListener('unhandledrejection', (e) => window.ljErrors.push(String(e.reason)));")

    def set_size(self, size):
        """The viewport's size, the state of the page kept."""
        self.size = size
        if self.engine == "chromium":
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                        {"width": size[0], "height": size[1], "deviceScaleFactor": 1,
                                         "mobile": size == PHONE})
            return
        self.driver.switch_to.default_content()
        self.driver.set_window_size(size[0], size[1] + WINDOW_BAR)
        self.driver.execute_script("const f = document.getElementById('page'); f.width = arguments[0];"
                                   "f.height = arguments[1];", *size)
        self.driver.switch_to.frame(self.driver.find_element(By.ID, "page"))
        self.wait(lambda: self.driver.execute_script("return innerWidth;") == size[0], what="the new width")

    def errors(self):
        return self.driver.execute_script("return window.ljErrors || [];")

    # ---- Reading the page ----

    def el(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def click(self, css):
        """A click as the mouse gives it. WebKitGTK's driver may miss an element of the frame
        after the frame was resized, unless it is in view first."""
        element = self.el(css)
        if self.engine == "webkit":
            self.js("arguments[0].scrollIntoView({block: 'center'});", element)
        element.click()

    def type_keys(self, text):
        """Keys typed into the focused element; WebKitGTK's driver drops a "\\n" in keys."""
        for k, line in enumerate(text.split("\n")):
            keys = ([Keys.ENTER] if k > 0 else []) + ([line] if line else [])
            if keys:
                webdriver.ActionChains(self.driver).send_keys(*keys).perform()

    def els(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def text(self, css):
        return self.js("return document.querySelector(arguments[0]).textContent;", css)

    def shown(self, css):
        return self.js("const e = document.querySelector(arguments[0]);"
                       "return !!e && !e.closest('[hidden]') && e.getClientRects().length > 0;", css)

    def active_id(self):
        return self.js("return document.activeElement ? document.activeElement.id : '';")

    def wait(self, condition, timeout=30, what="the page"):
        # Looked at every 50 ms: a state that the page shows for a few hundred milliseconds
        # (explaining a long chain) must not fall between two looks.
        return WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(
            lambda d: condition(), message=what)

    def wait_checked(self, previous_status=None, timeout=60):
        def done():
            status = self.text("#status")
            return status.startswith("Checked") and status != previous_status and \
                self.el("#check").is_enabled()
        self.wait(done, timeout, "the check to end")
        return self.text("#status")

    def forget_status(self):
        """No status, so that the next one is told apart from an equal one before it."""
        self.js("document.getElementById('status').textContent = '';")

    def choose_example(self, name):
        self.forget_status()
        previous = self.text("#status")
        Select(self.el("#example")).select_by_visible_text(name)
        return self.wait_checked(previous)

    def open_file(self, path, timeout=60):
        self.forget_status()
        previous = self.text("#status")
        self.el("#file").send_keys(os.path.abspath(path))
        return self.wait_checked(previous, timeout)

    def table(self, css):
        """The cells without the words only a screen reader hears."""
        return self.js(
            "return Array.from(document.querySelectorAll(arguments[0] + ' tbody tr')).map(tr =>"
            "  Array.from(tr.querySelectorAll('td')).map(td => td.firstChild.textContent));", css)

    def marked(self, css, mark):
        """(row index, column index) of the cells of the table that carry class `mark`."""
        return sorted(map(tuple, self.js(
            "const out = [];"
            "document.querySelectorAll(arguments[0] + ' tbody tr').forEach((tr, r) =>"
            "  tr.querySelectorAll('td').forEach((td, c) => {"
            "    if (td.classList.contains(arguments[1])) out.push([r, c]); }));"
            "return out;", css, mark)))

    def report_bytes(self):
        """The bytes that Download gives, from the blob the page hands to the link."""
        script = ("const done = arguments[arguments.length - 1];"
                  "const made = URL.createObjectURL;"
                  "URL.createObjectURL = (blob) => { URL.createObjectURL = made;"
                  "  blob.arrayBuffer().then((b) => { let s = ''; new Uint8Array(b).forEach((x) =>"
                  "    { s += String.fromCharCode(x); }); done(btoa(s)); });"
                  "  return made(blob); };"
                  "document.getElementById('download').click();")
        return base64.b64decode(self.driver.execute_async_script(script))

    # ---- Screenshots and audits of a state ----

    def screenshot(self, name):
        """The whole page, not only the window, down to SHOT_HEIGHT at most."""
        path = os.path.join(self.out, name + ".png")
        height = min(SHOT_HEIGHT, self.js("return document.documentElement.scrollHeight;"))
        if self.engine == "chromium":
            shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
                "format": "png", "captureBeyondViewport": True,
                "clip": {"x": 0, "y": 0, "width": self.size[0], "height": height, "scale": 1}})
            with open(path, "wb") as f:
                f.write(base64.b64decode(shot["data"]))
            return
        for _ in range(3):  # the frame's page may grow as its new height is laid out
            self.driver.switch_to.default_content()
            self.driver.set_window_size(self.size[0], height + WINDOW_BAR)
            self.driver.execute_script("document.getElementById('page').height = arguments[0];", height)
            time.sleep(0.2)
            self.driver.switch_to.frame(self.driver.find_element(By.ID, "page"))
            grown = min(SHOT_HEIGHT, self.js("return document.documentElement.scrollHeight;"))
            if grown <= height:
                break
            height = grown
        self.driver.switch_to.default_content()
        self.driver.save_screenshot(path)  # a phone's shot is as wide as the narrowest window
        self.driver.set_window_size(self.size[0], self.size[1] + WINDOW_BAR)
        self.driver.execute_script("document.getElementById('page').height = arguments[0];", self.size[1])
        self.driver.switch_to.frame(self.driver.find_element(By.ID, "page"))

    def audit(self, state):
        """axe-core on the page as it is: the WCAG 2.1 A and AA rules."""
        if not self.axe:
            return
        if not self.js("return typeof axe === 'object';"):
            with open(self.axe) as f:
                self.js(f.read() + "\nreturn true;")
        violations = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']}})"
            "  .then((r) => done(r.violations.map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' '))"
            "    .join(', ')))).catch((e) => done(['axe failed: ' + e]));")
        self.audits[state] = violations
        check(violations == [], "axe in state %s: %r" % (state, violations))

    def state(self, name, audit=True):
        """A state of the page: screenshots at both sizes, and the audit at each."""
        self.screenshot(name + "-wide")
        if audit:
            self.audit(name + " (1280)")
        size = self.size
        self.set_size(PHONE)
        try:
            self.screenshot(name + "-phone")
            if audit:
                self.audit(name + " (390)")
        finally:
            self.set_size(size)

    def collect_requests(self):
        if self.engine != "chromium":
            return
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                params = message["params"]
                self.urls.append((params["request"]["url"], params.get("documentURL", "")))


def native_report(tool, data, tmp):
    schema = os.path.join(tmp, "native-schema.txt")
    report = os.path.join(tmp, "native-report.txt")
    with open(schema, "wb") as f:
        f.write(data)
    if tool[0].endswith(".exe"):
        env = dict(os.environ, WINEDEBUG="-all")
        subprocess.run(tool + [schema, report], check=True, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    else:
        subprocess.run(tool + [schema, report], check=True, stdout=subprocess.DEVNULL)
    with open(report, "rb") as f:
        return f.read()


def native_explanation(tool, data, tmp):
    schema = os.path.join(tmp, "explain-schema.txt")
    with open(schema, "wb") as f:
        f.write(data)
    run = subprocess.run([tool, "--json", "--max-steps", "500", schema], check=True, capture_output=True)
    return json.loads(run.stdout)


def native_explain_output(tool, data, tmp, options):
    """What lossless-join-explain writes with `options` on `data`."""
    schema = os.path.join(tmp, "explain-schema.txt")
    with open(schema, "wb") as f:
        f.write(data)
    return subprocess.run([tool] + options + [schema], check=True, capture_output=True).stdout


def wait_download(folder, name, timeout=20):
    path = os.path.join(folder, name)
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
            with open(path, "rb") as f:
                data = f.read()
            os.remove(path)
            return data
        time.sleep(0.1)
    raise AssertionError("no download of " + name)


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def example_bytes(args, name):
    with open(os.path.join(args.examples, name), "rb") as f:
        return f.read()


def write(tmp, name, data):
    path = os.path.join(tmp, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


# Contrast of two CSS colours (rgb() or rgba() over white), as WCAG defines it.
CONTRAST = """
const rgb = (text) => { const v = text.match(/[\\d.]+/g).map(Number);
  const a = v.length > 3 ? v[3] : 1; return v.slice(0, 3).map((c) => c * a + 255 * (1 - a)); };
const lum = (c) => { const [r, g, b] = c.map((x) => { x /= 255;
  return x <= 0.03928 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4); });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
const contrast = (x, y) => { const [p, q] = [lum(rgb(x)), lum(rgb(y))].sort((s, t) => t - s);
  return (p + 0.05) / (q + 0.05); };
"""


# ---- The cases: what a student does, and each fault once found ----

def every_example(page, args, tmp):
    """Each shipped example from the menu: verdict, tableaux and proof as the native tool's."""
    for name in sorted(os.listdir(args.examples)):
        page.choose_example(name)
        expected = native_explanation(args.explain_tool, example_bytes(args, name), tmp)
        word = LOSSLESS if expected["verdict"]["lossless"] else LOSSY
        check(page.text("#verdict-word") == word, "%s: verdict %s" % (name, page.text("#verdict-word")))
        names = [th.get_attribute("textContent") for th in page.els("#start thead th.name")]
        check(names == [a["name"] for a in expected["attributes"]], name + ": column headers " + repr(names))
        check(page.table("#start") == [r["cells"] for r in expected["start"]["rows"]], name + ": starting tableau")
        check(page.table("#final") == [r["cells"] for r in expected["final"]["rows"]], name + ": final tableau")
        changed = sorted((i, c - 1) for i, r in enumerate(expected["final"]["rows"]) for c in r.get("changed", []))
        check(page.marked("#final", "changed") == changed, name + ": changed cells marked")
        proof = expected["proof"]["steps"] if expected["verdict"]["lossless"] else []
        marked = [i + 1 for i, li in enumerate(page.els("#steps li"))
                  if "proof" in li.get_attribute("class").split()]
        check(marked == proof, "%s: proof steps marked %r, expected %r" % (name, marked, proof))
        check(page.text("#report").endswith(word + "\n"), name + ": report text")
        page.state("02-example-" + name.replace(".txt", ""))


def stepping(page, args, tmp):
    """Steps through the lossless example with the keyboard; the tableau follows. At the last
    step the focus stays on Next step, and the arrow keys still step (once focus fell to the
    page's body when Next step was disabled there)."""
    page.choose_example("lossless.txt")
    expected = native_explanation(args.explain_tool, example_bytes(args, "lossless.txt"), tmp)
    rows = [list(r["cells"]) for r in expected["start"]["rows"]]
    check(page.table("#current") == rows, "before the first step")
    page.el("#next").send_keys(Keys.ENTER)  # a button answers Enter
    for k, step in enumerate(expected["steps"], start=1):
        if k > 1:
            page.el("#next").send_keys(Keys.SPACE)  # and Space
        before = [list(r) for r in rows]
        for r in rows:
            if r[step["column"] - 1] == step["replaced"]:
                r[step["column"] - 1] = step["by"]
        page.wait(lambda: page.text("#position").startswith("After step %d " % k), what="step %d" % k)
        check(page.table("#current") == rows, "tableau after step %d" % k)
        current = sorted((i, step["column"] - 1) for i in range(len(rows))
                         if before[i][step["column"] - 1] != rows[i][step["column"] - 1])
        check(page.marked("#current", "current") == current, "cells of step %d marked" % k)
        if k == 2:
            page.state("05-step-2")
    check(rows == [r["cells"] for r in expected["final"]["rows"]], "the steps lead to the final tableau")
    check(page.el("#next").get_attribute("aria-disabled") == "true" or not page.el("#next").is_enabled(),
          "no step after the last")
    check(page.active_id() == "next", "focus after the last step is on %r, not Next step" % page.active_id())
    page.el("#next").send_keys(Keys.ARROW_LEFT)
    n = len(expected["steps"])
    page.wait(lambda: page.text("#position").startswith("After step %d " % (n - 1)), what="arrow left at the end")
    page.el("#next").send_keys(Keys.ARROW_RIGHT)
    page.wait(lambda: page.text("#position").startswith("After step %d " % n), what="arrow right")
    page.click("#first")
    check(page.active_id() == "first" and page.el("#prev").get_attribute("aria-disabled") == "true",
          "Start keeps the focus at the start")
    # The step shown stands out in the list, a proof step too (once a thin green border alone).
    page.click("#next")
    look = page.js(CONTRAST + """
      const shown = document.querySelector('#steps button[aria-current="step"]');
      const other = document.querySelectorAll('#steps li.proof button')[1];
      const a = getComputedStyle(shown), b = getComputedStyle(other);
      return [shown.closest('li').className, contrast(a.backgroundColor, b.backgroundColor),
              contrast(a.color, a.backgroundColor)];""")
    check(look[0] == "proof" and look[1] >= 3 and look[2] >= 4.5,
          "the shown proof step against the others: %r" % look)


def pasted_lossy(page, args, tmp):
    text = "A,B\nC,D\n\nB->C\n"
    area = page.el("#schema")
    area.clear()
    area.click()
    page.type_keys(text)
    previous = page.text("#status")
    page.click("#check")
    page.wait_checked(previous)
    check(page.text("#verdict-word") == LOSSY, "lossy verdict")
    expected = native_explanation(args.explain_tool, text.encode(), tmp)
    check(expected["counterexample"] and page.text("#why") == expected["counterexample"],
          "counterexample sentence: " + page.text("#why"))
    page.state("03-pasted-lossy")


def opened_file(page, args, tmp):
    """A file with E9, CR and NUL bytes: the report's bytes are the native tool's; a CR is
    shown one way, by its name (once a control picture, a boxed CR and "\\r" in one page)."""
    data = b"A\xe9,B\r\nB,C\rX\r\n\r\nB->C\r\n\xe9\x00->A\n"
    path = write(tmp, "odd bytes.txt", data)
    status = page.open_file(path)
    check("odd bytes.txt" in status, "the file was checked: " + status)
    want = native_report([args.tool], data, tmp)
    got = page.report_bytes()
    check(got == want, "report bytes %r, native %r" % (got, want))
    if page.engine == "chromium":
        page.click("#download")
        got = wait_download(args.downloads, "report.txt")
        check(got == want, "downloaded report %r, native %r" % (got, want))
    seen = page.js("return document.body.innerText + '\\n' + document.getElementById('schema').value;")
    check("\u240d" not in seen and "\\r" not in seen, "a CR shown as a picture or as \\r")
    marks = page.js("return Array.from(document.querySelectorAll('#report .control, #start th .control'))"
                    ".map((e) => e.textContent);")
    check("CR" in marks and "NUL" in marks and page.els("#start th .control"), "CR and NUL boxed: %r" % marks)
    check("\u2039CR\u203a" in page.el("#schema").get_attribute("value"), "the text area names the CR")
    # A Windows file read as Linux reads it says why it may be lossy.
    check(page.shown("#hint") and "Windows line ends" in page.text("#hint"), "no hint about CR LF")
    page.state("04-opened-file")
    if args.windows_tool:
        # The status after the check with CR LF may read as the one before: it is cleared, so
        # that the new one is told apart.
        page.forget_status()
        page.click("#crlf")
        page.wait_checked("")
        got = page.report_bytes()
        want = native_report([args.wine, args.windows_tool], data, tmp)
        check(got == want, "Windows report %r, lossless-join.exe %r" % (got, want))
        check(not page.shown("#hint"), "the CR LF hint with Windows line ends ticked")
        page.forget_status()
        page.click("#crlf")
        page.wait_checked("")


def same_file_again(page, args, tmp):
    """Opening one file again after an example or an edit checks the file again (once the
    file control, still naming it, did nothing)."""
    path = write(tmp, "again.txt", b"A,B\nB,C\n\nB->C\n")
    page.open_file(path)
    page.choose_example("lossy.txt")
    status = page.open_file(path)
    check("again.txt" in status, "after an example: " + status)
    page.el("#schema").send_keys("X")
    status = page.open_file(path)
    check("again.txt" in status and page.text("#verdict-word") == LOSSLESS, "after an edit: " + status)


def keyboard_only(page, args, tmp):
    """From a fresh page, with keys alone: the skip link, the shortcuts told, Tab to the text,
    type, Ctrl+Enter, Tab to the steps."""
    page.load()
    page.js("window.focus(); document.activeElement && document.activeElement.blur();")
    webdriver.ActionChains(page.driver).send_keys(Keys.TAB).perform()
    check(page.js("return document.activeElement.classList.contains('skip');"),
          "the first Tab reaches %r" % page.active_id())
    webdriver.ActionChains(page.driver).send_keys(Keys.ENTER).perform()
    page.wait(lambda: page.active_id() == "schema", what="the skip link before a check (focus on %r)" % page.active_id())
    keys = page.text("#keys")
    check(page.shown("#keys") and "Ctrl" in keys and "\u2190" in keys and "\u2192" in keys,
          "the shortcuts are told: %r" % keys)
    check(page.el("#check").get_attribute("aria-keyshortcuts") == "Control+Enter", "Check's shortcut")
    page.type_keys("A,B\nB,C\n\nB->C\n")
    webdriver.ActionChains(page.driver).key_down(Keys.CONTROL).send_keys(Keys.ENTER).key_up(Keys.CONTROL).perform()
    page.wait_checked()
    check(page.text("#verdict-word") == LOSSLESS, "verdict after Ctrl+Enter")
    for _ in range(40):
        webdriver.ActionChains(page.driver).send_keys(Keys.TAB).perform()
        if page.active_id() == "next":
            break
    check(page.active_id() == "next", "Tab reaches Next step")
    webdriver.ActionChains(page.driver).send_keys(Keys.ENTER).perform()
    page.wait(lambda: page.text("#position").startswith("After step 1 "), what="Enter on Next step")
    webdriver.ActionChains(page.driver).send_keys(Keys.ENTER).perform()  # past the end
    webdriver.ActionChains(page.driver).send_keys(Keys.ARROW_LEFT).perform()
    page.wait(lambda: page.text("#position").startswith("Before"), what="arrow left with the keys alone")
    unnamed = page.js(
        "return Array.from(document.querySelectorAll('input, select, textarea, button'))"
        ".filter(e => !(e.labels && e.labels.length) && !e.textContent.trim() && !e.getAttribute('aria-label'))"
        ".map(e => e.id);")
    check(unnamed == [], "controls without a label: %r" % unnamed)
    page.state("06-keyboard")


def phone_width(page, args, tmp):
    """At a phone's width: no sideways scroll, the verdict scrolled into view after a check,
    the step buttons in even rows, the steps in the page's own scroll."""
    page.set_size(PHONE)
    try:
        page.load()
        page.choose_example("five-components.txt")
        overflow = page.js("return document.documentElement.scrollWidth - document.documentElement.clientWidth;")
        check(overflow <= 0, "the page is %d px wider than a phone" % overflow)
        top = page.js("return document.getElementById('verdict').getBoundingClientRect().top;")
        check(0 <= top < PHONE[1] - 100, "the verdict is at %d px, out of view" % top)
        widths = page.js("return ['first', 'prev', 'next', 'last'].map((id) =>"
                         " Math.round(document.getElementById(id).getBoundingClientRect().width));")
        check(max(widths) - min(widths) <= 1, "step buttons of widths %r" % widths)
        inner = page.js("const s = getComputedStyle(document.getElementById('steps'));"
                        "return [s.overflowY, s.maxHeight];")
        check(inner[0] == "visible" and inner[1] == "none", "the step list scrolls by itself: %r" % inner)
        page.screenshot("07-phone-five-components")
    finally:
        page.set_size(WIDE)


def empty_input(page, args, tmp):
    """Check with nothing typed prompts for a schema (once a large red verdict and empty tables)."""
    page.load()
    page.click("#check")
    page.wait(lambda: "Nothing to check" in page.text("#status"), what="the prompt")
    check(not page.shown("#results"), "results of an empty input")
    page.state("01-empty-prompt")


def tableau_marks(page, args, tmp):
    """All-a rows marked in words and by their fill, a legend, marks that contrast, tableaux
    of one width, a text area that fits the example, disabled buttons that can be read."""
    page.choose_example("five-components.txt")
    area = page.js("const a = document.getElementById('schema'); return [a.scrollHeight, a.clientHeight];")
    check(area[0] <= area[1] + 1, "the text area cuts the example: %r" % area)
    widths = page.js("return ['start', 'final', 'current'].map((id) =>"
                     " Math.round(document.getElementById(id).getBoundingClientRect().width));")
    check(max(widths) - min(widths) <= 1, "tableaux of widths %r" % widths)
    check(page.shown("ul.legend") and "changed by the chase" in page.text("ul.legend"), "a legend")
    rows = page.js("return Array.from(document.querySelectorAll('#final tbody tr')).map((tr) =>"
                   " [tr.className, tr.querySelector('th').textContent,"
                   "  getComputedStyle(tr.querySelector('td')).backgroundColor]);")
    for cls, header, fill in rows:
        all_a = cls == "all-a"
        check(all_a == ("all a" in header), "row %s: marked %r" % (header, cls))
        check(not all_a or fill not in ("rgba(0, 0, 0, 0)", "rgb(255, 255, 255)"), "row %s: fill %s" % (header, fill))
    check(any(cls == "all-a" for cls, _, _ in rows), "no row marked all a")
    look = page.js(CONTRAST + """
      const cell = document.querySelector('#final td.changed');
      const s = getComputedStyle(cell);
      const bar = s.boxShadow.match(/rgba?\\([^)]*\\)/)[0];
      const off = document.getElementById('first');
      const o = getComputedStyle(off);
      return [contrast(bar, 'rgb(255, 255, 255)'), contrast(s.color, s.backgroundColor),
              off.getAttribute('aria-disabled'), contrast(o.color, o.backgroundColor) * (o.opacity < 1 ? 0 : 1)];""")
    check(look[0] >= 3, "the changed mark is %.2f:1 against white" % look[0])
    check(look[1] >= 4.5, "text on a changed cell %.2f:1" % look[1])
    check(look[2] == "true" and look[3] >= 4.5, "a disabled button: %r" % look[2:])
    page.state("08-tableau-marks")


def long_chain(page, args, tmp):
    """A chain of 198 rows and 19,503 steps: the why says the proof's size, not its 393 step
    numbers; numbers are grouped; Last step shows the final tableau, not step 500's."""
    page.load()
    page.open_file(args.chain, timeout=120)
    print("  chain-199:", page.text("#timing"))
    why = page.text("#why")
    check(len(why) < 400 and "393" in why, "the why paragraph (%d characters): %s" % (len(why), why[:300]))
    note = page.text("#explain-note") + " " + page.text("#steps-note")
    check("39,402" in note and "19,503" in note, "numbers not grouped: " + note)
    page.click("#last")
    page.wait(lambda: page.text("#position").startswith("After all 19,503 steps"),
              what="the last position (%s)" % page.text("#position"))
    check(page.table("#current") == page.table("#final"), "the last position is the final tableau")
    page.state("09-long-chain")
    # A dependency with an empty left side.
    page.click("#clear")
    page.type_keys("A,B\nC\n\nB\n")
    previous = page.text("#status")
    page.click("#check")
    page.wait_checked(previous)
    step = page.text("#steps li")
    check("left side is empty" in step and "agree on its left side," not in step, "empty left side: " + step)


def clear_while_running(page, args, tmp):
    """Clear pressed while a check runs stops it (once: a TypeError, "Explaining..." for good and
    the last verdict under an empty text area)."""
    page.load()
    page.choose_example("lossless.txt")
    page.el("#file").send_keys(os.path.abspath(args.long_chain))
    page.wait(lambda: "xplain" in page.text("#status"), what="the report of the long chain")
    page.click("#clear")
    time.sleep(6)  # longer than the long chain's explanation takes
    check(page.errors() == [], "errors in the page: %r" % page.errors())
    check(not page.shown("#results"), "results under an empty text area")
    check("xplain" not in page.text("#status") and page.el("#check").is_enabled(),
          "status %r after Clear" % page.text("#status"))
    page.choose_example("lossy.txt")
    check(page.text("#verdict-word") == LOSSY, "a check after Clear")


def cancel_and_progress(page, args, tmp):
    """While a check runs: the last results marked as old, the time elapsed; Cancel ends the
    worker and leaves the page as it was."""
    page.load()
    page.choose_example("lossless.txt")
    before = (page.text("#verdict-word"), page.table("#final"), page.text("#report"),
              page.el("#schema").get_attribute("value"))
    # A check that takes seconds in any engine and under any load: a spine of 30 million changed
    # cells (the chain of 2,000 rows can end before Cancel is pressed).
    page.el("#file").send_keys(os.path.abspath(args.slow or args.long_chain))
    page.wait(lambda: page.shown("#cancel") and page.el("#cancel").is_displayed(), what="the Cancel button")
    look = page.js("const r = document.getElementById('results');"
                   "return [Number(getComputedStyle(r).opacity), r.inert === true];")
    check(look[0] < 0.6 and look[1], "the last input's results while a check runs: %r" % look)
    first = page.text("#elapsed")
    page.wait(lambda: page.text("#elapsed") not in ("", first), what="the time elapsed to move")
    page.state("10-running", audit=False)
    page.click("#cancel")
    check("cancelled" in page.text("#status"), "status after Cancel: " + page.text("#status"))
    time.sleep(6)  # no answer comes later
    after = (page.text("#verdict-word"), page.table("#final"), page.text("#report"),
             page.el("#schema").get_attribute("value"))
    check(after == before, "the page after Cancel is not as before")
    check(not page.el("#cancel").is_displayed() and page.el("#check").is_enabled() and
          page.js("return Number(getComputedStyle(document.getElementById('results')).opacity);") == 1,
          "the page after Cancel is still busy")
    check(page.errors() == [], "errors in the page: %r" % page.errors())
    page.state("11-cancelled")


def practice(page, args, tmp):
    """Practice mode on the lossless example: a refused step and its reason, Done too early,
    undo, a valid order other than the tool's, the verdict asked and then shown."""
    page.load()
    page.click("#practise")
    page.choose_example("lossless.txt")
    check(not page.shown("#results") and page.shown("#practice"), "verdict and steps hidden")
    expected = native_explanation(args.explain_tool, example_bytes(args, "lossless.txt"), tmp)
    # The status comes with the check; the practice's tableau with the worker's answer after it.
    start = [r["cells"] for r in expected["start"]["rows"]]
    page.wait(lambda: page.table("#practice-tableau") == start, 30, "the practice's starting tableau")
    page.state("12-practice-start")

    def move(dependency, row, other):
        said = page.text("#practice-said")
        Select(page.el("#practice-dependency")).select_by_value(str(dependency))
        Select(page.el("#practice-row")).select_by_value(str(row))
        Select(page.el("#practice-other")).select_by_value(str(other))
        page.click("#practice-apply")
        page.wait(lambda: page.text("#practice-said") != said, what="the answer to a move")
        return page.text("#practice-said")

    said = move(2, 1, 2)  # D->E on rows 1 and 2: they differ on D
    check(said.startswith("Refused") and "differ in column D" in said, "refused: " + said)
    page.state("13-practice-refused")
    said = move(1, 1, 2)
    check("b1 becomes a" in said, "C->D on rows 1 and 2: " + said)
    page.click("#practice-done")
    page.wait(lambda: page.text("#practice-said").startswith("Not done yet"), what="done too early")
    check("rows" in page.text("#practice-said") and not page.shown("#practice-verdict"), "done too early")
    said = move(2, 2, 3)  # D->E on rows 2 and 3 first: b2 becomes a
    check("b2 becomes a" in said, "D->E on rows 2 and 3: " + said)
    page.click("#practice-undo")
    page.wait(lambda: page.text("#practice-said").startswith("Undone"), what="undo")
    check(page.table("#practice-tableau")[1][4] == "b2", "undo gives the tableau back")
    move(2, 2, 3)
    said = move(2, 1, 2)
    check("b1 becomes a" in said, "D->E on rows 1 and 2: " + said)
    check(page.table("#practice-tableau") == [r["cells"] for r in expected["final"]["rows"]],
          "another order ends in the tool's final tableau")
    page.click("#practice-done")
    page.wait(lambda: page.shown("#practice-verdict"), what="the question of the verdict")
    page.state("14-practice-done")
    page.click("#practice-lossy")
    page.wait(lambda: page.text("#practice-said").startswith("Not so"), what="a wrong verdict")
    check(page.shown("#results") and page.text("#verdict-word") == LOSSLESS, "the answer shown")
    page.state("15-practice-answered")
    page.click("#practise")


def choose_view(page, select, value):
    """A view option chosen among the results: the input checked again with it."""
    page.forget_status()
    page.js("arguments[0].focus();", page.el(select))  # WebKitGTK's driver chooses without focusing
    Select(page.el(select)).select_by_value(value)
    page.wait_checked()


def copied_latex(page):
    """The text that Copy the LaTeX gives to the clipboard."""
    page.click("#latex-make")
    page.wait(lambda: page.shown("#latex") and page.shown("#latex-copy"), what="the LaTeX")
    page.js("window.ljCopied = null;"
            "Object.defineProperty(navigator, 'clipboard', {configurable: true, value:"
            " {writeText: (t) => { window.ljCopied = t; return Promise.resolve(); }}});")
    page.click("#latex-copy")
    page.wait(lambda: page.js("return window.ljCopied !== null;") and "copied" in page.text("#latex-said"),
              what="the LaTeX copied")
    return page.js("return window.ljCopied;")


def notation_and_latex(page, args, tmp):
    """The textbook's symbols as a switch and back, the columns in byte order, each as the native
    command gives them; the LaTeX to copy is the native command's with the same options; a link
    keeps the view."""
    page.load()
    data = example_bytes(args, "lossless.txt")
    page.choose_example("lossless.txt")
    rows = page.table("#start")
    choose_view(page, "#notation", "textbook")
    textbook = json.loads(native_explain_output(args.explain_tool, data, tmp,
                                                ["--json", "--max-steps", "500", "--notation", "textbook"]))
    check(page.table("#start") == [r["cells"] for r in textbook["start"]["rows"]] and page.table("#start")[0][0] == "a1",
          "textbook starting tableau: %r" % page.table("#start"))
    check(page.table("#final") == [r["cells"] for r in textbook["final"]["rows"]], "textbook final tableau")
    check("b14 becomes a4" in page.text("#steps li"), "textbook step: " + page.text("#steps li"))
    check(page.marked("#final", "a") != [] and "all a" in page.text("#final tbody th"), "a1 ... a5 is a row of a alone")
    check(page.active_id() == "notation", "the focus after a new view is on %r" % page.active_id())
    check("&t=1" in page.js("return location.href;"), "the link keeps the notation")
    page.state("23-textbook-notation")
    latex = copied_latex(page)
    want = native_explain_output(args.explain_tool, data, tmp, ["--latex", "--max-steps", "500", "--notation", "textbook"])
    check(latex.encode("utf-8") == want, "the LaTeX copied is not the native command's (%d and %d bytes)" % (
        len(latex.encode("utf-8")), len(want)))
    check("--latex --max-steps 500 --notation textbook" in page.text("#latex-command"), page.text("#latex-command"))
    page.state("24-latex")
    link = page.js("return location.href;")
    choose_view(page, "#notation", "rows")
    check(page.table("#start") == rows and not page.shown("#latex"), "back to a, b1: %r" % page.table("#start"))
    page.load(url=link)
    page.wait_checked()
    check(page.el("#notation").get_attribute("value") == "textbook" and page.table("#start")[0][0] == "a1",
          "the link opens with the textbook's symbols")
    # emp-proj names its attributes in another order than bytes: the columns follow the switch.
    data = example_bytes(args, "emp-proj.txt")
    page.choose_example("emp-proj.txt")
    choose_view(page, "#columns", "bytes")
    options = ["--notation", "textbook", "--columns", "bytes"]
    expected = json.loads(native_explain_output(args.explain_tool, data, tmp, ["--json", "--max-steps", "500"] + options))
    names = [th.get_attribute("textContent") for th in page.els("#start thead th.name")]
    check(names == [a["name"] for a in expected["attributes"]], "columns in byte order: %r" % names)
    check(page.table("#final") == [r["cells"] for r in expected["final"]["rows"]], "final tableau in byte order")
    Select(page.el("#latex-form")).select_by_value("--latex-fragment")
    latex = copied_latex(page)
    want = native_explain_output(args.explain_tool, data, tmp, ["--latex-fragment", "--max-steps", "500"] + options)
    check(latex.encode("utf-8") == want, "the LaTeX fragment is not the native command's")
    choose_view(page, "#notation", "rows")
    choose_view(page, "#columns", "file")
    check(page.errors() == [], "errors in the page: %r" % page.errors())


def plain_table(page, css):
    """The rows of a table of words, each with its header cell first."""
    return page.js("return Array.from(document.querySelectorAll(arguments[0] + ' tbody tr')).map((tr) =>"
                   "  Array.from(tr.children).map((c) => c.textContent));", css)


def analyses(page, args, tmp):
    """What the explain command finds beside the verdict, each as its JSON gives it: the
    counterexample as a relation on a lossy example (r, the spurious tuple, each projection and
    its count, each dependency on r), the test for two components, dependency preservation, and
    notes on the input with their lines."""
    page.load()
    data = example_bytes(args, "three-components-lossy.txt")
    page.choose_example("three-components-lossy.txt")
    expected = native_explanation(args.explain_tool, data, tmp)
    instance = expected["instance"]
    check(page.shown("#counterexample-part") and page.table("#relation") ==
          [r["cells"] for r in instance["relation"]], "r: %r" % page.table("#relation"))
    check(page.table("#spurious") == [["a"] * expected["columns"]] and
          "not in r" in page.text("#spurious caption"), "the spurious tuple: %r" % page.table("#spurious"))
    for p in instance["projections"]:
        css = "#projection-%d" % p["component"]
        check(page.table(css) == [t["cells"] for t in p["tuples"]], "projection %d" % p["component"])
        caption = page.text(css + " caption")
        check("%d tuple" % p["tupleCount"] in caption,
              "projection %d: %s" % (p["component"], caption))
        witness = page.js("return Array.from(document.querySelectorAll(arguments[0] + ' tbody tr'))"
                          ".findIndex((tr) => tr.className === 'all-a');", css)
        check(witness == p["witness"]["tuple"] - 1, "projection %d marks tuple %d" % (p["component"], witness + 1))
    checks = plain_table(page, "#checks")
    check([c[2] for c in checks] == ["yes"] * len(instance["checks"]), "checks on r: %r" % checks)
    check(not page.shown("#two-part"), "a two-component test for three components")
    missing = expected["preservation"]["notImplied"]
    check(page.shown("#preservation-part") and len(plain_table(page, "#preservation")) == len(missing) > 0,
          "preservation: %r" % plain_table(page, "#preservation"))
    page.state("25-counterexample")
    # A lossy tableau of more than 2,000 cells: r in part, the projections as one table with
    # their counts and the all-a tuple's row, and the checks on r.
    data = b"".join(b"A%d,A%d\n" % (i, i + 1) for i in range(60)) + b"\nA0->A1\n"
    page.open_file(write(tmp, "sixty.txt", data))
    expected = native_explanation(args.explain_tool, data, tmp)["instance"]
    said = page.text("#counterexample-said")
    projections = plain_table(page, "#counterexample-tables table")
    check(expected["computed"] and not expected["complete"] and "not computed" not in said and
          len(projections) == len(expected["projections"]) and
          [p[2] for p in projections] == [str(p["tupleCount"]) for p in expected["projections"]] and
          page.shown("#checks"), "r in part: %s %r" % (said, projections[:3]))
    # Two components, lossless by the test, not preserving: abcde.
    page.choose_example("abcde.txt")
    expected = native_explanation(args.explain_tool, example_bytes(args, "abcde.txt"), tmp)
    two = dict((r[0], r[1]) for r in plain_table(page, "#two"))
    names = [a["name"] for a in expected["attributes"]]
    want = ", ".join(names[c - 1] for c in expected["twoComponents"]["closure"])
    check(page.shown("#two-part") and two.get("(R1 \u2229 R2)+") == want and two.get("holds R1") == "yes",
          "the two-component test: %r" % two)
    check("so it is lossless" in page.text("#two-said") and not page.shown("#counterexample-part"), page.text("#two-said"))
    rows = plain_table(page, "#preservation")
    want = [[ "%d: %s" % (n["dependency"], expected["dependencies"][n["dependency"] - 1]["text"]), str(n["line"]),
              ", ".join(names[c - 1] for c in n["missing"])] for n in expected["preservation"]["notImplied"]]
    check(rows == want and "does not preserve" in page.text("#preservation-said"), "not preserved: %r" % rows)
    page.state("26-two-components")
    # Notes: a CR line end and a name that no component holds, each with its line and code.
    data = b"A,B\r\nA,C\n\nX->B\nA->B\n"
    page.open_file(write(tmp, "notes.txt", data))
    expected = native_explanation(args.explain_tool, data, tmp)
    notes = page.js("return Array.from(document.querySelectorAll('#notes li')).map((li) => li.textContent);")
    check(page.shown("#notes") and len(notes) == len(expected["notes"]["shown"]), "notes: %r" % notes)
    for note, text in zip(expected["notes"]["shown"], notes):
        check(text.startswith("Line %d: " % note["line"]) and text.endswith(note["code"]), "note %r" % text)
    check(any("No component holds X" in n for n in notes) and any("CR" in n for n in notes), "notes: %r" % notes)
    page.state("27-notes")
    choose_view(page, "#notation", "textbook")
    check(page.table("#relation")[0][0].startswith("a") and page.table("#relation")[1][0] == "a1",
          "r in the textbook's symbols: %r" % page.table("#relation"))
    choose_view(page, "#notation", "rows")
    check(page.errors() == [], "errors in the page: %r" % page.errors())


def shareable_link(page, args, tmp):
    """The input in the address's fragment: every byte value there and back, too long, broken."""
    data = bytes(range(256)) + b"\nA,B\nB,C\n\nB->C\n"
    page.load()
    page.open_file(write(tmp, "all bytes.txt", data))
    page.click("#copy-link")
    page.wait(lambda: page.text("#link-said") != "", what="the link")
    link = page.el("#link").get_attribute("value")
    check(link.startswith(page.url + "#s=") and page.js("return location.href;") == link, "link " + link[:80])
    page.load(url=link)
    page.wait_checked()
    check("the link" in page.text("#status"), "the link's schema checked: " + page.text("#status"))
    got = page.report_bytes()
    check(got == native_report([args.tool], data, tmp), "the link's report is not the native tool's")
    page.state("16-link-opened")
    page.open_file(write(tmp, "long.txt", b"A,B\n" * 2000))
    page.click("#copy-link")
    page.wait(lambda: "too long" in page.text("#link-said"), what="too long for a link")
    check("#" not in page.js("return location.href;"), "the address keeps another input")
    page.load("#s=QSxC*ZZ")
    page.wait(lambda: page.shown("#error"), what="the broken link's message")
    check("link" in page.text("#error") and not page.shown("#results") and
          page.el("#schema").get_attribute("value") == "", "broken link: " + page.text("#error"))
    page.state("17-link-broken")


def print_view(page, args, tmp):
    """Printing gives the explanation without controls (Chromium: print media emulated)."""
    page.load()
    page.choose_example("five-components.txt")
    page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    try:
        seen = page.js("return Array.from(document.querySelectorAll('button, input, select, textarea, .stepper'))"
                       ".filter((e) => e.getClientRects().length > 0 && !e.closest('#steps')).map((e) => e.id || e.tagName);")
        check(seen == [], "controls on paper: %r" % seen)
        check(page.shown("#report") and page.shown("#steps") and page.shown("#final"), "the explanation on paper")
        pdf = base64.b64decode(page.driver.execute_cdp_cmd("Page.printToPDF", {})["data"])
        path = os.path.join(page.out, "18-print.pdf")
        with open(path, "wb") as f:
            f.write(pdf)
        if shutil.which("pdftoppm"):
            subprocess.run(["pdftoppm", "-png", "-r", "60", path, os.path.join(page.out, "18-print")], check=True)
    finally:
        page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})


def errors_in_the_page(page, args, tmp):
    """A site whose .wasm is missing, and the page opened from the disk: an error in the page."""
    page.load(url=page.base + "broken/index.html")
    Select(page.el("#example")).select_by_visible_text("lossless.txt")
    page.wait(lambda: page.shown("#error"), what="the missing wasm's error")
    check("did not load" in page.text("#error"), "error text: " + page.text("#error"))
    check(page.el("#check").is_enabled(), "the page can be used again")
    page.state("19-error-missing-wasm")
    if page.engine == "chromium":
        page.load(url="file://" + os.path.abspath(os.path.join(args.site, "index.html")))
        page.wait(lambda: page.shown("#error"), what="the error of a page from the disk")
        check("served by a web server" in page.text("#error"), "error text: " + page.text("#error"))
        page.state("20-error-from-disk")


def memory_exhausted(page, args, tmp):
    """An input that needs more than the module's 2 GB: "Out of memory!" in the page, which goes on."""
    path = os.path.join(tmp, "exhausting.txt")
    line = b"A," * 500000 + b"A\n"  # each line a component of 500,001 names
    with open(path, "wb") as f:
        for _ in range(320):
            f.write(line)
    page.load()
    page.el("#file").send_keys(path)
    page.wait(lambda: page.shown("#error"), timeout=240, what="the out-of-memory message")
    os.remove(path)
    check("Out of memory!" in page.text("#error"), "error text: " + page.text("#error"))
    check(page.text("#verdict-word") == "no verdict", "verdict " + page.text("#verdict-word"))
    page.wait(lambda: page.el("#check").is_enabled(), what="the page to be usable")
    page.state("21-out-of-memory")
    page.choose_example("lossless.txt")
    check(page.text("#verdict-word") == LOSSLESS and not page.shown("#error"), "a check after exhausted memory")


def sparse_timing(page, args, tmp):
    page.load()
    previous = page.text("#status")
    page.el("#file").send_keys(os.path.abspath(args.sparse))
    started = time.time()
    page.js("return document.title;")  # the page answers while the worker chases
    answered = time.time() - started
    page.wait_checked(previous, timeout=300)
    check(not page.shown("#error"), "sparse: " + page.text("#error"))
    overflow = page.js("return document.documentElement.scrollWidth - document.documentElement.clientWidth;")
    check(overflow <= 0, "the large tableaux make the page %d px too wide" % overflow)
    instance = native_explanation(args.explain_tool, open(args.sparse, "rb").read(), tmp)["instance"]
    check(instance["computed"] or ("not computed" in page.text("#counterexample-said") and
                                   not page.els("#counterexample-tables table") and not page.shown("#checks")),
          "the counterexample of a large lossy input: " + page.text("#counterexample-said")[:200])
    print("  sparse:", page.text("#timing"), "(the page answered a script in %.0f ms meanwhile)" % (answered * 1000))
    page.state("22-sparse")


def net_log_requests(path):
    """(URL, network isolation key) of every request in Chromium's network log: every
    process's, the worker's too. The key names the top-level site a request was made for."""
    with open(path) as f:
        text = f.read()
    try:
        log = json.loads(text)
    except json.JSONDecodeError:  # a log cut short at the browser's exit lacks its closing brackets
        log = json.loads(text.rstrip().rstrip(",") + "]}")
    start_job = log["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"]
    return [(e["params"]["url"], e["params"].get("network_isolation_key", ""))
            for e in log["events"] if e["type"] == start_job and "url" in e.get("params", {})]


def no_other_host(page, args, tmp):
    """After the browser has closed (Chromium): every request made for the site went to the
    site's host. The browser's own requests are made for other sites; the host resolver rules
    keep them from leaving the machine."""
    origin = urllib.parse.urlsplit(page.url)
    requests = net_log_requests(args.net_log)
    for_site = [u for u, key in requests if key.split(" ")[0] == "http://" + origin.hostname]
    check(any(u.endswith("/lossless-join.wasm") for u in for_site), "the network log shows the worker's load")
    check(any(u.endswith("/index.html") for u in for_site), "the network log shows the page")
    foreign = [u for u in for_site if urllib.parse.urlsplit(u).netloc != origin.netloc]
    foreign += [u for u, _ in page.urls if u.startswith(("http:", "https:", "ws:", "wss:")) and
                urllib.parse.urlsplit(u).netloc != origin.netloc]
    check(foreign == [], "requests to other hosts: %r" % sorted(set(foreign)))
    print("  %d requests made for the site, all to %s" % (len(for_site), origin.netloc))


def same_origin_only(page, args, tmp):
    """WebKit: the page's and the worker's resources all came from the site."""
    page.load()
    page.choose_example("lossless.txt")
    urls = page.js("return performance.getEntriesByType('resource').map((e) => e.name);")
    origin = urllib.parse.urlsplit(page.url).netloc
    foreign = [u for u in urls if urllib.parse.urlsplit(u).netloc not in (origin, "")]
    check(foreign == [] and any(u.endswith("lossless-join.js") for u in urls), "resources: %r" % urls)


CASES = [every_example, stepping, pasted_lossy, opened_file, same_file_again, keyboard_only,
         phone_width, empty_input, tableau_marks, long_chain, clear_while_running,
         cancel_and_progress, practice, notation_and_latex, analyses, shareable_link, print_view, errors_in_the_page,
         memory_exhausted]
# What WebDriver cannot do with WebKitGTK: print media (no emulation and no print command).
CHROMIUM_ONLY = {print_view}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", choices=["chromium", "webkit"], default="chromium")
    parser.add_argument("--site", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--explain-tool", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--axe")
    parser.add_argument("--windows-tool")
    parser.add_argument("--wine")
    parser.add_argument("--sparse")
    parser.add_argument("--chain", required=True, help="bench/generate.py chain-199")
    parser.add_argument("--long-chain", required=True, help="bench/generate.py chain-2000")
    parser.add_argument("--slow", help="bench/generate.py spine, for Cancel")
    parser.add_argument("--only")
    args = parser.parse_args()
    args.examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
    out = os.path.join(args.out, args.engine)
    os.makedirs(out, exist_ok=True)
    args.downloads = tempfile.mkdtemp(prefix="lj-downloads-")
    tmp = tempfile.mkdtemp(prefix="lj-browser-")
    # The site, beside it in broken/ a copy without its .wasm, and the test's frame page.
    root = os.path.join(tmp, "root")
    shutil.copytree(args.site, root)
    shutil.copytree(args.site, os.path.join(root, "broken"),
                    ignore=lambda folder, names: [n for n in names if n.endswith(".wasm")])
    with open(os.path.join(root, "frame.html"), "wb") as f:
        f.write(FRAME_PAGE)
    server, timer = start_server(root)
    args.net_log = os.path.join(tmp, "net-log.json")
    base = "http://127.0.0.1:%d/" % server.server_address[1]
    driver = start_chromium(args.downloads, args.net_log) if args.engine == "chromium" else start_webkit()
    driver.set_script_timeout(180)  # axe on the long chain's page, on a loaded machine
    page = Page(args.engine, driver, base, out, args.axe)
    cases = [c for c in CASES if args.engine == "chromium" or c not in CHROMIUM_ONLY]
    cases += [sparse_timing] if args.sparse else []
    cases += [same_origin_only] if args.engine == "webkit" else []
    if args.only:
        cases = [c for c in cases if c.__name__ in args.only.split(",")]
    passed = failed = 0
    started = time.time()

    def run(case):
        nonlocal passed, failed
        begun = time.time()
        try:
            case(page, args, tmp)
            passed += 1
            print("ok %s (%.1f s)" % (case.__name__, time.time() - begun), flush=True)
        except Exception as error:  # one case's failure does not hide the others'
            failed += 1
            print("FAILED", case.__name__ + ":", str(error).splitlines()[0] if str(error) else repr(error), flush=True)
            if case is not no_other_host:
                try:
                    page.set_size(WIDE)
                    page.screenshot("failed-" + case.__name__)
                except Exception:
                    pass

    try:
        page.load()
        page.state("00-loaded")
        for case in cases:
            run(case)
            page.collect_requests()
        if args.engine == "chromium":
            for entry in driver.get_log("browser"):
                print("  browser console:", entry["level"], entry["message"])
    finally:
        driver.quit()
        server.shutdown()
        timer.cancel()
    if args.engine == "chromium" and not args.only:
        run(no_other_host)
    audited = sorted(page.audits)
    print("%s: axe audited %d states, %d violations" % (args.engine, len(audited),
                                                          sum(len(page.audits[s]) for s in audited)))
    print("%s: %d cases in %.0f s" % (args.engine, passed + failed, time.time() - started))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
