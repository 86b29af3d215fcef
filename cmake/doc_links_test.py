#!/usr/bin/env python3
"""ctest Docs.Links: every relative link and #anchor in README.md and
docs/*.md leads to a file of the source tree and to a heading of it, with
the anchors that GitHub gives headings, and the README links every page
of docs/. Links inside code (fenced blocks, `spans`) are not links.

    python3 doc_links_test.py SOURCE_DIR
"""
import os
import re
import sys

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
LINK = re.compile(r"!?\[([^\]]*)\]\(([^)\s]*)\)")
SCHEME = re.compile(r"^[a-z][a-z0-9+.-]*:", re.IGNORECASE)


def prose_lines(text):
    """The lines outside fenced code blocks, with their line numbers."""
    fence = None
    for number, line in enumerate(text.split("\n"), 1):
        match = FENCE.match(line)
        if fence is None:
            if match:
                fence = match.group(1)
            else:
                yield number, line
        elif match and match.group(1)[0] == fence[0] and len(match.group(1)) >= len(fence) \
                and not line.strip()[len(match.group(1)):].strip():
            fence = None


def slug(heading):
    """GitHub's anchor of a heading: its text without markup, lower case,
    without punctuation, blanks made hyphens."""
    text = CODE_SPAN.sub(lambda m: m.group(2).strip(), heading)
    text = LINK.sub(lambda m: m.group(1), text)
    text = re.sub(r"[*_]{1,3}(\S.*?\S|\S)[*_]{1,3}", r"\1", text)
    text = text.lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(text):
    seen = {}
    result = set()
    for _, line in prose_lines(text):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f"{base}-{count}")
    return result


def links(text):
    for number, line in prose_lines(text):
        line = CODE_SPAN.sub("code", line)
        for match in LINK.finditer(line):
            yield number, match.group(2)


def main():
    root = os.path.realpath(sys.argv[1])
    docs = sorted(name for name in os.listdir(os.path.join(root, "docs")) if name.endswith(".md"))
    pages = ["README.md"] + [f"docs/{name}" for name in docs]
    texts = {}
    for page in pages:
        with open(os.path.join(root, page), encoding="utf-8") as f:
            texts[page] = f.read()
    failures = []
    targets_of_readme = set()
    checked = 0
    for page in pages:
        folder = os.path.dirname(os.path.join(root, page))
        for number, target in links(texts[page]):
            if not target or SCHEME.match(target):
                continue
            checked += 1
            path, _, anchor = target.partition("#")
            full = os.path.realpath(os.path.join(folder, path)) if path else os.path.join(root, page)
            where = f"{page}:{number}: {target}"
            if os.path.commonpath([root, full]) != root:
                failures.append(f"{where}: leads out of the source tree")
                continue
            if not os.path.exists(full):
                failures.append(f"{where}: no such file")
                continue
            relative = os.path.relpath(full, root).replace(os.sep, "/")
            if page == "README.md":
                targets_of_readme.add(relative)
            if anchor:
                if not relative.endswith(".md"):
                    failures.append(f"{where}: an anchor into a file that is not Markdown")
                    continue
                if relative not in texts:
                    with open(full, encoding="utf-8") as f:
                        texts[relative] = f.read()
                if anchor not in anchors(texts[relative]):
                    failures.append(f"{where}: no heading with the anchor #{anchor} in {relative}")
    for page in pages[1:]:
        if page not in targets_of_readme:
            failures.append(f"README.md does not link {page}")
    for failure in failures:
        print(failure)
    print(f"{checked} links in {len(pages)} pages, {len(failures)} broken")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
