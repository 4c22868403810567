#!/usr/bin/env python3
"""Draws Corvane's own icon images as XPM text: the panels' logo, the dock's
and the clip's main icons and the default application icon. Shapes are
rendered with 4x4 supersampling, colours reduced to a small palette, and
pixels less than half covered left transparent.

    python3 data/tools/mkicons.py data/Pixmaps
"""
import math
import os
import sys

SIZE = 64
SS = 4  # samples per pixel and axis


def inside_polygon(x, y, pts):
    c = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            c = not c
        j = i
    return c


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0 if length == 0 else max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / length))
    qx, qy = ax + t * dx, ay + t * dy
    return math.hypot(px - qx, py - qy)


class Canvas:
    def __init__(self):
        n = SIZE * SS
        self.n = n
        self.px = [[None] * n for _ in range(n)]  # (r, g, b) or None

    def fill(self, test, color):
        for sy in range(self.n):
            y = (sy + 0.5) / SS
            row = self.px[sy]
            for sx in range(self.n):
                x = (sx + 0.5) / SS
                if test(x, y):
                    row[sx] = color(x, y) if callable(color) else color

    def circle(self, cx, cy, r, color):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color)

    def ellipse(self, cx, cy, rx, ry, color, angle=0.0):
        ca, sa = math.cos(angle), math.sin(angle)

        def test(x, y):
            u = (x - cx) * ca + (y - cy) * sa
            v = -(x - cx) * sa + (y - cy) * ca
            return (u / rx) ** 2 + (v / ry) ** 2 <= 1

        self.fill(test, color)

    def polygon(self, pts, color):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
        self.fill(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1 and inside_polygon(x, y, pts), color)

    def rect(self, x0, y0, x1, y1, color, radius=0.0):
        def test(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            if radius <= 0:
                return True
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius

        self.fill(test, color)

    def stroke(self, pts, width, color, closed=False):
        segs = list(zip(pts, pts[1:] + (pts[:1] if closed else [])))
        h = width / 2

        def test(x, y):
            return any(seg_dist(x, y, a[0], a[1], b[0], b[1]) <= h for a, b in segs)

        self.fill(test, color)

    def pixels(self):
        out = []
        for y in range(SIZE):
            row = []
            for x in range(SIZE):
                count, r, g, b = 0, 0, 0, 0
                for sy in range(SS):
                    for sx in range(SS):
                        c = self.px[y * SS + sy][x * SS + sx]
                        if c is not None:
                            count += 1
                            r += c[0]
                            g += c[1]
                            b += c[2]
                if count * 2 < SS * SS:
                    row.append(None)
                else:
                    row.append((r // count, g // count, b // count))
            out.append(row)
        return out


def vgrad(top, bottom, y0, y1):
    def color(x, y):
        t = min(1, max(0, (y - y0) / (y1 - y0)))
        return tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))

    return color


CHARS = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+@$%&*=-;:,<>/?!~^"


def write_xpm(path, name, pixels, levels=12):
    def q(c):
        step = 255 / (levels - 1)
        return tuple(int(round(round(v / step) * step)) for v in c)

    rows = [[None if c is None else q(c) for c in row] for row in pixels]
    palette = sorted({c for row in rows for c in row if c is not None})
    if len(palette) > len(CHARS) - 1:
        return write_xpm(path, name, pixels, levels - 1)
    code = {c: CHARS[i + 1] for i, c in enumerate(palette)}
    lines = ['"%d %d %d 1",' % (SIZE, SIZE, len(palette) + 1), '"  c None",']
    for c in palette:
        lines.append('"%s c #%02X%02X%02X",' % (code[c], c[0], c[1], c[2]))
    body = ['"' + "".join(" " if c is None else code[c] for c in row) + '"' for row in rows]
    with open(path, "w") as f:
        f.write("/* XPM */\n/* %s: drawn by data/tools/mkicons.py */\n" % name)
        f.write("static char *%s[] = {\n" % name.replace("-", "_"))
        f.write("\n".join(lines + [b + "," for b in body[:-1]] + [body[-1]]))
        f.write("\n};\n")


def raven(c, ox, oy, s, color):
    """A perched raven seen from the side, beak to the left."""
    def P(pts):
        return [(ox + x * s, oy + y * s) for x, y in pts]

    c.ellipse(ox + 30 * s, oy + 34 * s, 15 * s, 9 * s, color, angle=-0.45)  # body
    c.circle(ox + 19 * s, oy + 21 * s, 7 * s, color)  # head
    c.polygon(P([(14, 17), (3, 22), (13, 25)]), color)  # beak
    c.polygon(P([(40, 37), (57, 46), (54, 50), (37, 42)]), color)  # tail
    c.polygon(P([(20, 27), (27, 23), (30, 32), (22, 34)]), color)  # throat
    c.stroke(P([(27, 42), (25, 50)]), 1.6 * s, color)  # legs
    c.stroke(P([(33, 42), (32, 50)]), 1.6 * s, color)


def logo():
    c = Canvas()
    c.circle(32, 32, 30, (40, 52, 78))
    c.circle(32, 32, 27.5, vgrad((120, 150, 200), (60, 80, 130), 4, 60))
    c.rect(10, 50, 54, 53, (90, 62, 40), radius=1.5)  # the branch
    raven(c, 4, 2, 1.0, (14, 14, 20))
    c.circle(21.5, 19.5, 1.4, (230, 230, 240))  # eye
    return c


def dock():
    c = Canvas()
    for i, y in enumerate((4, 23, 42)):
        c.rect(14, y, 50, y + 18, (30, 30, 34), radius=3)
        c.rect(15, y + 1, 49, y + 17, vgrad((215, 215, 220), (150, 150, 160), y, y + 18), radius=2.5)
    c.circle(32, 13, 5, (60, 90, 150))  # a tiny round icon in each tile
    c.rect(26, 27, 38, 37, (70, 130, 80), radius=1.5)
    c.polygon([(26, 56), (32, 45), (38, 56)], (170, 70, 60))
    return c


def clip():
    c = Canvas()
    # a paper clip, diagonal: three nested loops of wire
    outer = [(22, 56), (22, 14), (24, 8), (30, 5), (36, 8), (38, 14), (38, 48), (36, 52), (32, 53),
             (28, 52), (27, 48), (27, 18)]
    c.stroke([(x + 1.5, y + 1.5) for x, y in outer], 4.2, (90, 90, 100))  # shadow
    c.stroke(outer, 3.6, (200, 205, 215))
    c.stroke([(x - 0.6, y - 0.6) for x, y in outer], 1.2, (245, 245, 250))  # shine
    return c


def default_app():
    c = Canvas()
    c.rect(6, 10, 58, 54, (20, 20, 24), radius=2)  # frame
    c.rect(7, 11, 57, 20, vgrad((60, 60, 70), (20, 20, 30), 11, 20))  # title bar
    c.rect(48, 13, 55, 18, (180, 180, 190))  # close button
    c.rect(9, 13, 16, 18, (180, 180, 190))  # miniaturize button
    c.rect(7, 21, 57, 53, (235, 235, 228))  # client area
    for i, y in enumerate((26, 32, 38, 44)):
        c.rect(11, y, 53 - (i % 2) * 12, y + 2, (120, 130, 150))
    return c


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    for file, name, draw in (("corvane.xpm", "corvane", logo), ("dock.xpm", "dock", dock),
                             ("clip.xpm", "clip", clip), ("defaultAppIcon.xpm", "defaultAppIcon", default_app)):
        write_xpm(os.path.join(out, file), name, draw().pixels())


if __name__ == "__main__":
    main()
