#!/usr/bin/env python3
"""Every relative link and image in the given Markdown files names a file that
exists, and every #anchor names a heading of its target, as GitHub makes the
heading's anchor."""
import os
import re
import sys


def anchors(path):
    found = set()
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            heading = re.match(r"^#{1,6}\s+(.*?)\s*$", line)
            if heading:
                # GitHub keeps letters, digits, '-', '_' and blanks, lowered.
                text = re.sub(r"[^\w\- ]", "", heading.group(1).strip().lower())
                found.add(text.replace(" ", "-"))
    return found


def main(paths):
    broken = 0
    checked = 0
    for page in paths:
        with open(page, encoding="utf-8") as source:
            text = re.sub(r"```.*?```", "", source.read(), flags=re.S)  # not inside code blocks
        for link in re.finditer(r"!?\[[^\]]*\]\(([^)\s]+)\)", text):
            target = link.group(1)
            if re.match(r"^[a-z]+:", target):
                continue
            checked += 1
            path, _, anchor = target.partition("#")
            full = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            if not os.path.exists(full):
                print(f"{page}: {target}: no file {full}")
                broken += 1
            elif anchor and full.endswith(".md") and anchor not in anchors(full):
                print(f"{page}: {target}: no heading #{anchor} in {full}")
                broken += 1
    print(f"{checked} relative links checked, {broken} broken")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
