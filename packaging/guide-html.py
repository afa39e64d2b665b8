#!/usr/bin/env python3
"""Turns the Chinese guide (docs/guide-zh.md) into one HTML page for the packages, with the
pictures it shows copied beside it:

  guide-html.py GUIDE.md OUT_FOLDER     writes OUT_FOLDER/guide-zh.html and OUT_FOLDER/images/

Uses Debian's python3-markdown. Links to other files of the repository become plain text (the
packages carry only the guide)."""
import html
import os
import re
import shutil
import sys

import markdown

PAGE = """<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title>
<style>
body {{ font-family: "Microsoft YaHei", "WenQuanYi Zen Hei", "SimSun", sans-serif;
       max-width: 52em; margin: 2em auto; padding: 0 1em; line-height: 1.6; color: #222; }}
img {{ max-width: 100%; border: 1px solid #ccc; }}
code, pre {{ font-family: Consolas, "DejaVu Sans Mono", monospace; background: #f4f4f4; }}
pre {{ padding: 0.6em; overflow-x: auto; }}
table {{ border-collapse: collapse; }}
td, th {{ border: 1px solid #ccc; padding: 0.2em 0.5em; }}
</style>
</head>
<body>
{body}
</body>
</html>
"""


def main(source, out):
    text = open(source, encoding="utf-8").read()
    folder = os.path.dirname(os.path.abspath(source))
    os.makedirs(os.path.join(out, "images"), exist_ok=True)

    def picture(m):
        alt, path = m.group(1), m.group(2)
        src = os.path.join(folder, path)
        if not os.path.isfile(src):
            sys.exit("guide-html: the guide shows %s, which does not exist" % path)
        name = os.path.basename(path)
        shutil.copyfile(src, os.path.join(out, "images", name))
        return "![%s](images/%s)" % (alt, name)

    text = re.sub(r"!\[([^\]]*)\]\(([^)\s]+)\)", picture, text)
    # [text](other.md) -> text: the other documents are not in the package.
    text = re.sub(r"(?<!!)\[([^\]]+)\]\((?!https?:|#)[^)]+\)", r"\1", text)
    title = next((line[2:].strip() for line in text.splitlines() if line.startswith("# ")),
                 "TW17 使用说明")
    body = markdown.markdown(text, extensions=["tables", "fenced_code"], output_format="html5")
    with open(os.path.join(out, "guide-zh.html"), "w", encoding="utf-8") as f:
        f.write(PAGE.format(title=html.escape(title), body=body))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
