#!/usr/bin/env python3
"""Draws the icon cache's item icons and overlay images (run once; the
results are kept beside this script). Overlay images are drawn over the
folder icon, so they keep to the lower left corner and leave the rest
transparent."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

CLEAR = (0, 0, 0, 0)
DARK = (40, 40, 40, 255)
BLUE = (40, 100, 210, 255)
LIGHT_BLUE = (120, 180, 240, 255)
GREEN = (40, 160, 70, 255)
ORANGE = (230, 120, 30, 255)
WHITE = (255, 255, 255, 255)


class Canvas:
    def __init__(self, s):
        self.s = s
        self.px = [[CLEAR] * s for _ in range(s)]

    def set(self, x, y, c):
        if 0 <= x < self.s and 0 <= y < self.s:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(int(y0), int(y1)):
            for x in range(int(x0), int(x1)):
                self.set(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(self.s):
            for x in range(self.s):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def ring(self, cx, cy, r0, r1, c):
        for y in range(self.s):
            for x in range(self.s):
                d = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
                if r0 * r0 <= d <= r1 * r1:
                    self.set(x, y, c)


def public(s):
    """A globe in the lower left corner."""
    k = s / 32.0
    cv = Canvas(s)
    cx, cy, r = 8 * k, 24 * k, 7.5 * k
    cv.disc(cx, cy, r + max(1, k), WHITE)
    cv.disc(cx, cy, r, BLUE)
    cv.rect(cx - r, cy - max(1, k) / 2, cx + r, cy + max(1, k) / 2 + 0.5, LIGHT_BLUE)
    cv.rect(cx - max(1, k) / 2, cy - r, cx + max(1, k) / 2 + 0.5, cy + r, LIGHT_BLUE)
    cv.disc(cx - 3 * k, cy - 3 * k, 2 * k, GREEN)
    return cv


def shared(s):
    """Two people."""
    k = s / 32.0
    cv = Canvas(s)
    for (x, c) in ((11, BLUE), (21, ORANGE)):
        cv.disc(x * k, 10 * k, 4.5 * k, DARK)
        cv.disc(x * k, 10 * k, 3.5 * k, c)
        cv.rect((x - 6) * k, 16 * k, (x + 6) * k, 28 * k, DARK)
        cv.rect((x - 5) * k, 17 * k, (x + 5) * k, 27 * k, c)
    return cv


def overlay_public(s):
    """A white badge with an arrow pointing out, lower left."""
    k = s / 32.0
    cv = Canvas(s)
    cv.rect(0, 18 * k, 14 * k, 32 * k, DARK)
    cv.rect(1, 18 * k + 1, 14 * k - 1, 32 * k - 1, WHITE)
    for i in range(int(8 * k)):
        cv.rect(3 * k + i, 29 * k - i - max(1, k), 3 * k + i + max(1, k), 29 * k - i, GREEN)
    cv.rect(6 * k, 20 * k, 12 * k, 20 * k + max(1, k), GREEN)
    cv.rect(11 * k, 20 * k, 11 * k + max(1, k), 26 * k, GREEN)
    return cv


def overlay_shared(s):
    """A white badge with two people, lower left: for a system without a
    share overlay of its own."""
    k = s / 32.0
    cv = Canvas(s)
    cv.rect(0, 18 * k, 14 * k, 32 * k, DARK)
    cv.rect(1, 18 * k + 1, 14 * k - 1, 32 * k - 1, WHITE)
    for (x, c) in ((4.5, BLUE), (9.5, ORANGE)):
        cv.disc(x * k, 22.5 * k, 2 * k, c)
        cv.rect((x - 2.5) * k, 25.5 * k, (x + 2.5) * k, 30 * k, c)
    return cv


def write_ico(name, canvases):
    images = []
    for cv in canvases:
        s = cv.s
        info = struct.pack('<IiiHHIIiiII', 40, s, 2 * s, 1, 32, 0, 0, 0, 0, 0, 0)
        pixels = b''.join(bytes((b, g, r, a)) for row in reversed(cv.px) for (r, g, b, a) in row)
        stride = ((s + 31) // 32) * 4
        mask = b''
        for row in reversed(cv.px):
            line = bytearray(stride)
            for x, (_, _, _, a) in enumerate(row):
                if a == 0:
                    line[x // 8] |= 0x80 >> (x % 8)
            mask += bytes(line)
        images.append((s, info + pixels + mask))
    head = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b''
    data = b''
    for s, blob in images:
        entries += struct.pack('<BBBBHHII', s, s, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(head + entries + data)


def main():
    write_ico('ItemPublic.ico', [public(32), public(16)])
    write_ico('ItemShared.ico', [shared(32), shared(16)])
    write_ico('OverlayPublic.ico', [overlay_public(32), overlay_public(16)])
    write_ico('OverlayShared.ico', [overlay_shared(32), overlay_shared(16)])


if __name__ == '__main__':
    main()
