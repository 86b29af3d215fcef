#!/usr/bin/python3
"""The web page in a real browser: Debian's chromium, driven by chromium-driver through selenium.

Usage (with Debian's interpreter, which has python3-selenium):
  /usr/bin/python3 web/tests/browser_test.py --site build-web/site --tool build/lossless-join \
      --explain-tool build/lossless-join-explain --out build-web/browser [--windows-tool EXE --wine WINE]
      [--sparse FILE]

Serves the site on 127.0.0.1 (a server that stops with the test, or by itself after a time
limit), runs the page headless and checks: a textbook case from the menu (verdict, tableau cells),
a pasted lossy case (the counterexample), a file with E9 and CR bytes opened through the file
control (the downloaded report against the native tool's bytes), stepping through the steps
(the tableau follows), keyboard-only use, a phone's width, and that no request went to another
host. Saves a screenshot of each state in --out. With --sparse, opens that file and prints the
time the page took. Prints "N passed, N failed".
"""
import argparse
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
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

LOSSLESS = "vesztes\u00e9gmentes"
LOSSY = "vesztes\u00e9ges"
SERVER_LIFETIME = 900  # seconds; the server stops by itself after this at the latest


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


def start_browser(downloads, net_log):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ["--headless=new", "--disable-gpu", "--window-size=1280,1000",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-default-apps", "--disable-sync", "--disable-extensions",
                 "--no-first-run", "--no-default-browser-check", "--metrics-recording-only",
                 "--disable-domain-reliability", "--disable-client-side-phishing-detection",
                 "--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication",
                 "--log-net-log=" + net_log, "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                 "--user-data-dir=" + tempfile.mkdtemp(prefix="lj-chromium-")]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.get_log("performance")  # the browser's own start page, before the test's
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    return driver


class Page:
    """The page under test, with the checks that read it."""

    def __init__(self, driver, url, out):
        self.driver = driver
        self.url = url
        self.out = out
        self.urls = []  # every URL the browser asked for, from its performance log

    def el(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def wait(self, condition, timeout=30, what="the page"):
        return WebDriverWait(self.driver, timeout).until(lambda d: condition(), message=what)

    def load(self):
        self.driver.get(self.url)
        self.wait(lambda: len(self.driver.find_elements(By.CSS_SELECTOR, "#example option")) > 1,
                  what="the examples menu")

    def wait_checked(self, previous_status=None, timeout=30):
        def done():
            status = self.el("#status").text
            return status.startswith("Checked") and status != previous_status and \
                self.el("#check").is_enabled()
        self.wait(done, timeout, "the check to end")
        return self.el("#status").text

    def table(self, css):
        rows = self.driver.find_elements(By.CSS_SELECTOR, css + " tbody tr")
        return [[td.get_attribute("textContent") for td in row.find_elements(By.CSS_SELECTOR, "td")]
                for row in rows]

    def marked(self, css, mark):
        """(row index, column index) of the cells of the table that carry class `mark`."""
        return self.driver.execute_script(
            "const out = [];"
            "document.querySelectorAll(arguments[0] + ' tbody tr').forEach((tr, r) =>"
            "  tr.querySelectorAll('td').forEach((td, c) => {"
            "    if (td.classList.contains(arguments[1])) out.push([r, c]); }));"
            "return out;", css, mark)

    def cell_texts(self, css):
        """The cells without the words only a screen reader hears."""
        return self.driver.execute_script(
            "return Array.from(document.querySelectorAll(arguments[0] + ' tbody tr')).map(tr =>"
            "  Array.from(tr.querySelectorAll('td')).map(td => td.firstChild.textContent));", css)

    def screenshot(self, name):
        """A screenshot of the whole page, not only of the window."""
        import base64
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot",
                                           {"format": "png", "captureBeyondViewport": True})
        path = os.path.join(self.out, name + ".png")
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    def collect_requests(self):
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
        subprocess.run(tool + [schema, report], check=True)
    with open(report, "rb") as f:
        return f.read()


def native_explanation(tool, data, tmp):
    schema = os.path.join(tmp, "explain-schema.txt")
    with open(schema, "wb") as f:
        f.write(data)
    run = subprocess.run([tool, "--json", "--max-steps", "500", schema], check=True,
                         capture_output=True)
    return json.loads(run.stdout)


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


# ---- The cases ----

def textbook_from_menu(page, args, tmp):
    Select(page.el("#example")).select_by_visible_text("lossless.txt")
    page.wait_checked()
    check(page.el("#verdict-word").text == LOSSLESS, "verdict word " + page.el("#verdict-word").text)
    check(page.el("#verdict-meaning").text.startswith("lossless"), "verdict meaning")
    with open(os.path.join(args.examples, "lossless.txt"), "rb") as f:
        data = f.read()
    expected = native_explanation(args.explain_tool, data, tmp)
    names = [th.get_attribute("textContent") for th in
             page.driver.find_elements(By.CSS_SELECTOR, "#start thead th.name")]
    check(names == [a["name"] for a in expected["attributes"]], "column headers " + repr(names))
    check(page.cell_texts("#start") == [r["cells"] for r in expected["start"]["rows"]], "starting tableau")
    check(page.cell_texts("#final") == [r["cells"] for r in expected["final"]["rows"]], "final tableau")
    changed = sorted((i, c - 1) for i, r in enumerate(expected["final"]["rows"]) for c in r.get("changed", []))
    check(sorted(map(tuple, page.marked("#final", "changed"))) == changed, "changed cells marked")
    check(page.cell_texts("#start")[0][0] == "a" and page.cell_texts("#start")[0][3] == "b1",
          "row 1 starts a ... b1")
    proof = expected["proof"]["steps"]
    marked = [i + 1 for i, li in enumerate(page.driver.find_elements(By.CSS_SELECTOR, "#steps li"))
              if "proof" in li.get_attribute("class").split()]
    check(marked == proof, "proof steps marked %r, expected %r" % (marked, proof))
    check(page.el("#report").text.endswith(LOSSLESS), "report text")
    page.screenshot("02-textbook-lossless")
    print("  textbook case:", page.el("#timing").text)


def stepping(page, args, tmp):
    """Steps through the lossless example with the keyboard; the tableau follows."""
    with open(os.path.join(args.examples, "lossless.txt"), "rb") as f:
        expected = native_explanation(args.explain_tool, f.read(), tmp)
    rows = [list(r["cells"]) for r in expected["start"]["rows"]]
    check(page.cell_texts("#current") == rows, "before the first step")
    page.el("#next").send_keys(Keys.ENTER)  # a button answers Enter
    for k, step in enumerate(expected["steps"], start=1):
        if k > 1:
            page.el("#next").send_keys(Keys.SPACE)  # and Space
        before = [list(r) for r in rows]
        for r in rows:
            if r[step["column"] - 1] == step["replaced"]:
                r[step["column"] - 1] = step["by"]
        page.wait(lambda: page.el("#position").text.startswith("After step %d " % k), what="step %d" % k)
        check(page.cell_texts("#current") == rows, "tableau after step %d" % k)
        current = sorted((i, step["column"] - 1) for i in range(len(rows))
                         if before[i][step["column"] - 1] != rows[i][step["column"] - 1])
        check(sorted(map(tuple, page.marked("#current", "current"))) == current,
              "cells of step %d marked" % k)
        page.screenshot("05-step-%d" % k)
    check(rows == [r["cells"] for r in expected["final"]["rows"]], "the steps lead to the final tableau")
    check(not page.el("#next").is_enabled(), "no step after the last")
    # Arrow keys move too, from anywhere in the explanation.
    page.el("#steps button").send_keys(Keys.ARROW_LEFT)
    n = len(expected["steps"])
    page.wait(lambda: page.el("#position").text.startswith("After step %d " % (n - 1)) or
              (n == 1 and page.el("#position").text.startswith("Before")), what="arrow left")


def pasted_lossy(page, args, tmp):
    text = "A,B\nC,D\n\nB->C\n"
    area = page.el("#schema")
    area.clear()
    area.send_keys(text)
    previous = page.el("#status").text
    page.el("#check").click()
    page.wait_checked(previous)
    check(page.el("#verdict-word").text == LOSSY, "lossy verdict")
    check(page.el("#verdict-meaning").text.startswith("lossy"), "lossy meaning")
    expected = native_explanation(args.explain_tool, text.encode(), tmp)
    check(expected["counterexample"] and page.el("#why").text == expected["counterexample"],
          "counterexample sentence: " + page.el("#why").text)
    page.screenshot("03-pasted-lossy")


def opened_file(page, args, tmp):
    data = b"A\xe9,B\r\nB,C\rX\r\n\r\nB->C\r\n\xe9\x00->A\n"
    path = os.path.join(tmp, "odd bytes.txt")
    with open(path, "wb") as f:
        f.write(data)
    previous = page.el("#status").text
    page.el("#file").send_keys(path)
    page.wait_checked(previous)
    check("odd bytes.txt" in page.el("#status").text, "the file was checked")
    page.el("#download").click()
    got = wait_download(args.downloads, "report.txt")
    want = native_report([args.tool], data, tmp)
    check(got == want, "downloaded report %r, native %r" % (got, want))
    page.screenshot("04-opened-file")
    if args.windows_tool:
        previous = page.el("#status").text
        page.el("#crlf").click()
        page.wait_checked(previous) if page.el("#status").text != previous else None
        page.wait(lambda: page.el("#check").is_enabled(), what="the Windows check")
        time.sleep(0.2)
        page.el("#download").click()
        got = wait_download(args.downloads, "report.txt")
        want = native_report([args.wine, args.windows_tool], data, tmp)
        check(got == want, "Windows report %r, lossless-join.exe %r" % (got, want))
        page.el("#crlf").click()
        page.wait(lambda: page.el("#check").is_enabled(), what="back to Linux line ends")


def keyboard_only(page, args, tmp):
    """From a fresh page, with keys alone: Tab to the text, type, Ctrl+Enter, Tab to the steps."""
    page.load()
    body = page.el("body")
    body.click()
    seen = []
    for _ in range(12):
        webdriver.ActionChains(page.driver).send_keys(Keys.TAB).perform()
        seen.append(page.driver.switch_to.active_element.get_attribute("id"))
        if seen[-1] == "schema":
            break
    check("example" in seen and "file" in seen and seen[-1] == "schema", "tab order " + repr(seen))
    webdriver.ActionChains(page.driver).send_keys("A,B\nB,C\n\nB->C\n").perform()
    webdriver.ActionChains(page.driver).key_down(Keys.CONTROL).send_keys(Keys.ENTER).key_up(Keys.CONTROL).perform()
    page.wait_checked()
    check(page.el("#verdict-word").text == LOSSLESS, "verdict after Ctrl+Enter")
    for _ in range(30):
        webdriver.ActionChains(page.driver).send_keys(Keys.TAB).perform()
        if page.driver.switch_to.active_element.get_attribute("id") == "next":
            break
    check(page.driver.switch_to.active_element.get_attribute("id") == "next", "Tab reaches Next step")
    webdriver.ActionChains(page.driver).send_keys(Keys.ENTER).perform()
    page.wait(lambda: page.el("#position").text.startswith("After step 1 "), what="Enter on Next step")
    # Every control has a name for a screen reader.
    unnamed = page.driver.execute_script(
        "return Array.from(document.querySelectorAll('input, select, textarea, button'))"
        ".filter(e => !(e.labels && e.labels.length) && !e.textContent.trim() && !e.getAttribute('aria-label'))"
        ".map(e => e.id);")
    check(unnamed == [], "controls without a label: %r" % unnamed)
    page.screenshot("06-keyboard")


def phone_width(page, args, tmp):
    page.driver.set_window_size(390, 844)
    page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": 390, "height": 844, "deviceScaleFactor": 2, "mobile": True})
    try:
        page.load()
        Select(page.el("#example")).select_by_visible_text("lossless.txt")
        page.wait_checked()
        overflow = page.driver.execute_script(
            "return document.documentElement.scrollWidth - document.documentElement.clientWidth;")
        check(overflow <= 0, "the page is %d px wider than a phone" % overflow)
        page.screenshot("07-phone")
    finally:
        page.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        page.driver.set_window_size(1280, 1000)


def errors_in_the_page(page, args, tmp):
    """A site whose .wasm is missing, and the page opened from the disk: an error in the page."""
    page.driver.get(page.url.replace("/index.html", "/broken/index.html"))
    page.wait(lambda: len(page.driver.find_elements(By.CSS_SELECTOR, "#example option")) > 1, what="broken page")
    Select(page.el("#example")).select_by_visible_text("lossless.txt")
    page.wait(lambda: page.el("#error").is_displayed(), what="the missing wasm's error")
    check("did not load" in page.el("#error").text, "error text: " + page.el("#error").text)
    check(page.el("#check").is_enabled(), "the page can be used again")
    page.screenshot("09-error-missing-wasm")
    page.driver.get("file://" + os.path.abspath(os.path.join(args.site, "index.html")))
    page.wait(lambda: page.el("#error").is_displayed(), what="the error of a page from the disk")
    check("served by a web server" in page.el("#error").text, "error text: " + page.el("#error").text)
    page.screenshot("10-error-from-disk")


def memory_exhausted(page, args, tmp):
    """An input that needs more than the module's 2 GB: "Out of memory!" in the page, which goes on."""
    path = os.path.join(tmp, "exhausting.txt")
    line = b"A," * 500000 + b"A\n"  # each line a component of 500,001 names
    with open(path, "wb") as f:
        for _ in range(320):
            f.write(line)
    page.load()
    page.el("#file").send_keys(path)
    page.wait(lambda: page.el("#error").is_displayed(), timeout=240, what="the out-of-memory message")
    os.remove(path)
    check("Out of memory!" in page.el("#error").text, "error text: " + page.el("#error").text)
    check(page.el("#verdict-word").text == "no verdict", "verdict " + page.el("#verdict-word").text)
    page.wait(lambda: page.el("#check").is_enabled(), what="the page to be usable")
    page.screenshot("11-out-of-memory")
    previous = page.el("#status").text
    Select(page.el("#example")).select_by_visible_text("lossless.txt")
    page.wait_checked(previous)
    check(page.el("#verdict-word").text == LOSSLESS and not page.el("#error").is_displayed(),
          "a check after exhausted memory")


def sparse_timing(page, args, tmp):
    page.load()
    previous = page.el("#status").text
    page.el("#file").send_keys(os.path.abspath(args.sparse))
    # The page answers while the worker chases.
    started = time.time()
    page.driver.execute_script("return document.title;")
    answered = time.time() - started
    page.wait_checked(previous, timeout=300)
    check(page.el("#error").get_attribute("hidden") is not None, "sparse: " + page.el("#error").text)
    overflow = page.driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth;")
    check(overflow <= 0, "the large tableaux make the page %d px too wide" % overflow)
    print("  sparse:", page.el("#timing").text, "(the page answered a script in %.0f ms meanwhile)" % (answered * 1000))
    page.screenshot("08-sparse")


def net_log_requests(path):
    """(URL, network isolation key) of every request in Chromium's network log: every
    process's, the worker's too. The key names the top-level site a request was made for."""
    with open(path) as f:
        text = f.read()
    # A log cut short at the browser's exit lacks its closing brackets.
    try:
        log = json.loads(text)
    except json.JSONDecodeError:
        log = json.loads(text.rstrip().rstrip(",") + "]}")
    start_job = log["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"]
    return [(e["params"]["url"], e["params"].get("network_isolation_key", ""))
            for e in log["events"] if e["type"] == start_job and "url" in e.get("params", {})]


def no_other_host(page, args, tmp):
    """After the browser has closed: every request made for the site went to the site's host.
    (The browser's own requests, for its start page or updates, are made for other sites; the
    host resolver rules keep them from leaving the machine.)"""
    origin = urllib.parse.urlsplit(page.url)
    requests = net_log_requests(args.net_log)
    for_site = [u for u, key in requests if key.split(" ")[0] == "http://" + origin.hostname]
    check(any(u.endswith("/lossless-join.wasm") for u in for_site), "the network log shows the worker's load")
    check(any(u.endswith("/index.html") for u in for_site), "the network log shows the page")
    foreign = [u for u in for_site if urllib.parse.urlsplit(u).netloc != origin.netloc]
    foreign += [u for u, _ in page.urls if u.startswith(("http:", "https:", "ws:", "wss:")) and
                urllib.parse.urlsplit(u).netloc != origin.netloc and not u.startswith("chrome")]
    check(foreign == [], "requests to other hosts: %r" % sorted(set(foreign)))
    print("  %d requests made for the site, all to %s" % (len(for_site), origin.netloc))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--explain-tool", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--windows-tool")
    parser.add_argument("--wine")
    parser.add_argument("--sparse")
    args = parser.parse_args()
    args.examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
    os.makedirs(args.out, exist_ok=True)
    args.downloads = tempfile.mkdtemp(prefix="lj-downloads-")
    tmp = tempfile.mkdtemp(prefix="lj-browser-")
    # The site, and beside it in broken/ a copy without its .wasm.
    root = os.path.join(tmp, "root")
    shutil.copytree(args.site, root)
    shutil.copytree(args.site, os.path.join(root, "broken"),
                    ignore=lambda folder, names: [n for n in names if n.endswith(".wasm")])
    server, timer = start_server(root)
    args.net_log = os.path.join(tmp, "net-log.json")
    driver = start_browser(args.downloads, args.net_log)
    page = Page(driver, "http://127.0.0.1:%d/index.html" % server.server_address[1], args.out)
    cases = [textbook_from_menu, stepping, pasted_lossy, opened_file, keyboard_only, phone_width,
             errors_in_the_page, memory_exhausted]
    if args.sparse:
        cases.append(sparse_timing)
    passed = failed = 0

    def run(case):
        nonlocal passed, failed
        try:
            case(page, args, tmp)
            passed += 1
            print("ok", case.__name__)
        except Exception as error:  # one case's failure does not hide the others'
            failed += 1
            print("FAILED", case.__name__ + ":", error)
            if case is not no_other_host:
                page.screenshot("failed-" + case.__name__)

    try:
        page.load()
        page.screenshot("01-loaded")
        for case in cases:
            run(case)
            page.collect_requests()
        for entry in driver.get_log("browser"):
            print("  browser console:", entry["level"], entry["message"])
    finally:
        driver.quit()
        server.shutdown()
        timer.cancel()
    run(no_other_host)
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
