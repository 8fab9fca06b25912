#!/usr/bin/env python3
"""Writes display/font_data.cpp: the panel's 13 fonts and its splash picture.

The text fonts are the misc-fixed bitmap fonts of Debian's xfonts-base
package (public domain, see LICENSE-misc-fixed), converted to BDF:

    apt-get install xfonts-base pcf2bdf
    for f in 5x7 5x8 6x9 6x10 6x12 6x13 7x13 7x14 8x13 9x15 9x18; do
      zcat /usr/share/fonts/X11/misc/$f-ISO8859-1.pcf.gz > /tmp/$f.pcf
      pcf2bdf -o /tmp/bdf/$f.bdf /tmp/$f.pcf
    done
    zcat /usr/share/fonts/X11/misc/12x24.pcf.gz > /tmp/12x24.pcf
    pcf2bdf -o /tmp/bdf/12x24.bdf /tmp/12x24.pcf
    display/fonts/gen_font_data.py /tmp/bdf > display/font_data.cpp

Each glyph keeps the rows that hold ink, placed on the panel font's
baseline (line height minus descent); the picture font (200 points) shows
one 101 x 40 picture for every code.
"""
import os
import sys

# point size, line height, third metric, descent, source face
FONTS = [
    (6, 9, 12, 3, "5x7"),
    (7, 10, 11, 3, "5x8"),
    (8, 11, 13, 3, "6x9"),
    (9, 13, 15, 4, "6x10"),
    (10, 14, 15, 4, "6x12"),
    (11, 14, 17, 4, "6x13"),
    (12, 16, 19, 4, "7x13"),
    (13, 16, 20, 4, "7x14"),
    (14, 17, 21, 4, "8x13"),
    (15, 20, 22, 5, "9x15"),
    (16, 21, 25, 5, "9x18"),
    (22, 28, 32, 7, "12x24"),
]
PICTURE = (200, 38, 114, 0)
PICTURE_W, PICTURE_H = 101, 40


def lookup_table():
    t = list(range(256))
    from128 = [199, 252, 233, 226, 228, 224, 229, 231, 234, 235, 232, 239, 238, 236, 196,
               197, 201, 230, 198, 244, 246, 242, 251, 249, 255, 214, 220, 162, 163, 165]
    for i, v in enumerate(from128):
        t[128 + i] = v
    for i, v in enumerate([225, 237, 243, 250, 241, 209]):
        t[160 + i] = v
    for k, v in {170: 172, 171: 189, 172: 188, 173: 161, 174: 171, 175: 187, 225: 223,
                 230: 181, 237: 248, 241: 177, 246: 247, 248: 176}.items():
        t[k] = v
    return t


def wanted_codes():
    t = lookup_table()
    codes = set(range(32, 127))
    codes |= {t[c] for c in range(128, 256) if t[c] >= 160}
    codes |= {176, 186}
    return sorted(codes)


def read_bdf(path):
    glyphs = {}
    ascent = descent = None
    with open(path, encoding="latin-1") as f:
        lines = f.read().splitlines()
    i = 0
    while i < len(lines):
        parts = lines[i].split()
        if not parts:
            i += 1
            continue
        if parts[0] == "FONT_ASCENT":
            ascent = int(parts[1])
        elif parts[0] == "FONT_DESCENT":
            descent = int(parts[1])
        elif parts[0] == "STARTCHAR":
            code = None
            dwidth = bbx = None
            rows = []
            i += 1
            while not lines[i].startswith("ENDCHAR"):
                p = lines[i].split()
                if p[0] == "ENCODING":
                    code = int(p[1])
                elif p[0] == "DWIDTH":
                    dwidth = int(p[1])
                elif p[0] == "BBX":
                    bbx = tuple(int(v) for v in p[1:5])
                elif p[0] == "BITMAP":
                    i += 1
                    while not lines[i].startswith("ENDCHAR"):
                        rows.append(int(lines[i], 16) if lines[i] else 0)
                        i += 1
                    break
                i += 1
            if code is not None and 0 <= code < 256:
                glyphs[code] = (dwidth, bbx, rows)
        i += 1
    return ascent, descent, glyphs


def pixels_of(bdf_glyph):
    """The glyph as {(x, y_above_baseline)} pixels and its advance."""
    dwidth, (w, h, xoff, yoff), rows = bdf_glyph
    nbits = ((w + 7) // 8) * 8
    pix = set()
    for r, bits in enumerate(rows):
        for c in range(w):
            if bits & (1 << (nbits - 1 - c)):
                pix.add((xoff + c, yoff + h - 1 - r))
    return pix, dwidth


def panel_glyph(pix, advance, height, descent):
    """(rows, bytes per row, advance, top, bytes) on the panel's baseline."""
    baseline = height - descent - 1
    pix = {(x, baseline - y) for x, y in pix if 0 <= x < advance}
    pix = {(x, y) for x, y in pix if 0 <= y < height}
    if not pix:
        return (0, 0, advance, 0, [])
    top = min(y for _, y in pix)
    bottom = max(y for _, y in pix)
    return (bottom - top + 1, (advance + 7) // 8, advance, top, pack_rows(pix, advance, top, bottom))


def pack_rows(pix, width, top, bottom):
    """Rows top..bottom of {(x, y)} pixels, most significant bit leftmost."""
    bpr = (width + 7) // 8
    data = []
    for y in range(top, bottom + 1):
        row = [0] * bpr
        for x in range(width):
            if (x, y) in pix:
                row[x // 8] |= 0x80 >> (x % 8)
        data.extend(row)
    return data


def splash_picture():
    """An original picture: a meter face with a dial, a needle and a bar row."""
    import math
    w, h = PICTURE_W, PICTURE_H
    pix = set()

    def put(x, y):
        if 0 <= x < w and 0 <= y < h:
            pix.add((x, y))

    for x in range(2, w - 2):
        put(x, 0)
        put(x, h - 1)
    for y in range(2, h - 2):
        put(0, y)
        put(w - 1, y)
    for x, y in ((1, 1), (w - 2, 1), (1, h - 2), (w - 2, h - 2)):
        put(x, y)
    cx, cy, radius = 30, 30, 24
    for a10 in range(0, 1801, 5):
        a = math.radians(a10 / 10.0)
        put(round(cx + radius * math.cos(a)), round(cy - radius * math.sin(a) * 0.9))
    for a in range(0, 181, 30):
        r = math.radians(a)
        for k in range(radius - 5, radius):
            put(round(cx + k * math.cos(r)), round(cy - k * math.sin(r) * 0.9))
    needle = math.radians(55)
    for k in range(0, radius - 3):
        for d in (0, 1):
            put(round(cx + k * math.cos(needle)) + d, round(cy - k * math.sin(needle) * 0.9))
    for x in range(cx - 2, cx + 3):
        for y in range(cy - 2, cy + 3):
            put(x, y)
    for x in range(4, 57):
        put(x, cy + 3)
    heights = [6, 10, 15, 21, 26, 21, 15, 10, 6]
    for i, bh in enumerate(heights):
        x0 = 62 + i * 4
        for x in range(x0, x0 + 3):
            for y in range(34 - bh, 34):
                put(x, y)
    for x in range(60, 98):
        put(x, 35)
    return pack_rows(pix, w, 0, h - 1)


def c_bytes(data, indent="    "):
    out = []
    for i in range(0, len(data), 16):
        out.append(indent + ", ".join("0x%02X" % b for b in data[i:i + 16]) + ",")
    return "\n".join(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen_font_data.py BDF_FOLDER")
    folder = sys.argv[1]
    codes = wanted_codes()
    out = []
    out.append("// Generated by display/fonts/gen_font_data.py from the misc-fixed fonts of")
    out.append("// xfonts-base (public domain, display/fonts/LICENSE-misc-fixed). Do not edit.")
    out.append('#include "display/font.h"')
    out.append("")
    out.append("namespace {")
    out.append("")
    names = []
    for index, (size, height, third, descent, face) in enumerate(FONTS):
        _, _, bdf = read_bdf(os.path.join(folder, face + ".bdf"))
        bits = []
        glyphs = []
        for code in codes:
            src = 176 if code == 186 else code
            if src not in bdf:
                continue
            pix, advance = pixels_of(bdf[src])
            if code == ord("~"):
                pix, advance = set(), max(2, advance // 2)
            rows, bpr, adv, top, data = panel_glyph(pix, advance, height, descent)
            glyphs.append((code, rows, bpr, adv, top, len(bits)))
            bits.extend(data)
        names.append(index)
        out.append("// %d points, line height %d, descent %d: misc-fixed %s" % (size, height, descent, face))
        out.append("constexpr uint8_t kBits%d[] = {" % index)
        out.append(c_bytes(bits if bits else [0]))
        out.append("};")
        out.append("constexpr Glyph kGlyphs%d[] = {" % index)
        for code, rows, bpr, adv, top, off in glyphs:
            out.append("    {%d, %d, %d, %d, kBits%d + %d},  // %d" % (rows, bpr, adv, top, index, off, code))
        out.append("};")
        out.append("constexpr std::array<const Glyph*, FONT_GLYPHS> kTable%d = [] {" % index)
        out.append("  std::array<const Glyph*, FONT_GLYPHS> t{};")
        out.append("  constexpr int codes[] = {%s};" % ", ".join(str(g[0]) for g in glyphs))
        out.append("  for (std::size_t i = 0; i < std::size(codes); ++i) t[codes[i]] = &kGlyphs%d[i];" % index)
        out.append("  return t;")
        out.append("}();")
        out.append("")
    picture = splash_picture()
    pidx = len(FONTS)
    out.append("// The picture font: every code shows the splash picture (%d x %d)." % (PICTURE_W, PICTURE_H))
    out.append("constexpr uint8_t kPicture[] = {")
    out.append(c_bytes(picture))
    out.append("};")
    out.append("constexpr Glyph kPictureGlyph{%d, %d, %d, 0, kPicture};" % (PICTURE_H, (PICTURE_W + 7) // 8, PICTURE_W))
    out.append("constexpr std::array<const Glyph*, FONT_GLYPHS> kTable%d = [] {" % pidx)
    out.append("  std::array<const Glyph*, FONT_GLYPHS> t{};")
    out.append("  for (const Glyph*& g : t) g = &kPictureGlyph;")
    out.append("  return t;")
    out.append("}();")
    out.append("")
    out.append("constexpr Font kFonts[FONT_COUNT] = {")
    for index, (size, height, third, descent, _) in enumerate(FONTS):
        out.append("    {%d, %d, %d, %d, 0, &kTable%d}," % (size, height, third, descent, index))
    out.append("    {%d, %d, %d, %d, 0, &kTable%d}," % (PICTURE + (pidx,)))
    out.append("};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("constinit const FontFile font_file{FONT_COUNT, kFonts};")
    print("\n".join(out))


if __name__ == "__main__":
    main()
