"""The documentation's references hold: every relative link of README.md and docs/*.md names a
file or folder that exists, a link to a heading (page.md#heading, or #heading on the same page)
names a heading of that page, every file of the source tree a page names in code
(`src/db/procedure.h`, `tests/docs/walkthrough.sh`) exists, and the README's layout names every
folder of the top of the tree, of src/ and of tests/ (build folders aside).
    links.py SOURCE_DIR
Folders named in code are not checked (a folder may be named before it holds anything), nor are
names with a placeholder in them (PREFIX, <target>, N, ...)."""

import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1]).resolve()
pages = [root / "README.md", *sorted((root / "docs").glob("*.md"))]

FENCE = re.compile(r"^```.*?^```[ \t]*$", re.M | re.S)
CODE = re.compile(r"`+([^`]+)`+")
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}[ \t]+(.+?)[ \t]*#*[ \t]*$", re.M)
# A file of the source tree as pages name it: a top folder, then a path ending in an extension.
TOP = "src|tests|tools|refdb|scripts|include|examples|fuzz|bench|cmake|web|docs|\\.ci"
SOURCE_FILE = re.compile(rf"^(?:{TOP})/[\w./-]*\.[A-Za-z]+$")


def slug(heading):
    """The anchor GitHub gives a heading: lower case, punctuation dropped, blanks as hyphens."""
    text = re.sub(r"[`*_]", "", heading).strip().lower()
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(page):
    seen, out = {}, set()
    for heading in HEADING.findall(FENCE.sub("", page.read_text(encoding="utf-8"))):
        base = slug(heading)
        n = seen.get(base, 0)
        seen[base] = n + 1
        out.add(base if n == 0 else f"{base}-{n}")
    return out


problems = []
for page in pages:
    name = page.relative_to(root)
    text = FENCE.sub("", page.read_text(encoding="utf-8"))
    for target in LINK.findall(text):
        if re.match(r"^[a-z][a-z0-9+.-]*:", target):  # http:, https:, mailto:
            continue
        path, _, anchor = target.partition("#")
        linked = (page.parent / path).resolve() if path else page
        if not linked.exists():
            problems.append(f"{name}: the link {target} names no file")
        elif anchor and linked.suffix == ".md" and anchor not in anchors(linked):
            problems.append(f"{name}: the link {target} names no heading of {linked.relative_to(root)}")
    for code in CODE.findall(text):
        code = code.strip()
        if SOURCE_FILE.match(code) and not (root / code).exists():
            problems.append(f"{name}: `{code}` names no file of the source tree")

# The README's layout names every folder of the top of the tree, of src/ and of tests/.
readme = (root / "README.md").read_text(encoding="utf-8")
named = {code.strip().rstrip("/") for code in CODE.findall(readme)}
named |= {name.split("/")[0] for name in named}  # include/nfpa/ names include/


def folders(path):
    return sorted(
        p for p in path.iterdir()
        if p.is_dir() and not p.name.startswith("build") and p.name != "node_modules"
        and (not p.name.startswith(".") or p.name == ".ci"))


for folder in folders(root):
    if folder.name not in named:
        problems.append(f"README.md: the layout does not name the folder `{folder.name}/`")
for top in ("src", "tests"):
    for folder in folders(root / top):
        if f"{top}/{folder.name}" not in named and folder.name not in named:
            problems.append(f"README.md: the layout does not name the folder `{top}/{folder.name}/`")

for problem in problems:
    print(problem)
if problems:
    sys.exit(1)
print(f"docs.links: {len(pages)} pages, every link and every file they name found, every folder"
      " in the README's layout")
