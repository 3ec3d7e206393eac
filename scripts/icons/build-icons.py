#!/usr/bin/python3
"""Renders the Tarnwick mark into the executable's icon images.

Writes, beside the resource script, nine PNG images per icon group and the two
group directories that the resource script names:
  app-<size>.png     group 2: the mark edge to edge (the program file's icon)
  window-<size>.png  group 32512: the mark inside a transparent margin (the window icon)
  group-2.bin, group-32512.bin: RT_GROUP_ICON directories naming images 3-11 and 12-19

Needs rsvg-convert (Debian: librsvg2-bin). Run it after changing the SVG and
commit what it writes; the build only reads the results.
"""
import os
import struct
import subprocess
import sys
import tempfile

SIZES = [16, 20, 24, 32, 40, 48, 64, 128, 256]
# A window icon is asked for at most at 128 pixels (the large icon at 400%):
# a 256-pixel image would only make the program bigger.
WINDOW_SIZES = SIZES[:-1]
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OUT = os.path.join(ROOT, "shell", "resources", "icons")
SVG = os.path.join(HERE, "tarnwick-mark.svg")

# In the window icon the mark covers pixels 34 to 220 of 256.
MARGIN = 34 / 256
INNER = 186 / 256


def render(svg_path, size, png_path):
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-f", "png",
                    "-o", png_path, svg_path], check=True)


def margin_svg(source):
    body = open(source, encoding="utf-8").read()
    start = body.index(">", body.index("<svg")) + 1
    end = body.rindex("</svg>")
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">'
            f'<g transform="translate({MARGIN * 256:.3f} {MARGIN * 256:.3f}) scale({INNER:.5f})">'
            + body[start:end] + "</g></svg>")


def group_directory(first_id, pngs):
    data = struct.pack("<HHH", 0, 1, len(pngs))
    for offset, (size, png) in enumerate(pngs):
        dim = 0 if size >= 256 else size
        data += struct.pack("<BBBBHHIH", dim, dim, 0, 0, 1, 32, len(png), first_id + offset)
    return data


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        window_svg = os.path.join(tmp, "window.svg")
        with open(window_svg, "w", encoding="utf-8") as f:
            f.write(margin_svg(SVG))
        for prefix, svg, group_id, first_id, sizes in (("app", SVG, 2, 3, SIZES),
                                                       ("window", window_svg, 32512, 12, WINDOW_SIZES)):
            pngs = []
            for size in sizes:
                path = os.path.join(OUT, f"{prefix}-{size}.png")
                render(svg, size, path)
                pngs.append((size, open(path, "rb").read()))
            with open(os.path.join(OUT, f"group-{group_id}.bin"), "wb") as f:
                f.write(group_directory(first_id, pngs))
    print("icons written to", OUT)


if __name__ == "__main__":
    sys.exit(main())
