#!/usr/bin/env python3
"""Draws Renovo's icons and the prompt's banner (run once; the results are
kept beside this script): a parcel in the tray when idle, a dot circling
it while checking, an arrow dropping onto it while downloading."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

TAN = (214, 170, 110, 255)
EDGE = (120, 80, 40, 255)
TAPE = (170, 120, 60, 255)
BLUE = (40, 90, 200, 255)
GREEN = (30, 150, 60, 255)
WHITE = (255, 255, 255, 255)


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def polygon(self, pts, c):
        ys = [p[1] for p in pts]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            yc = y + 0.5
            xs = []
            for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(int(round(a)), int(round(b))):
                    self.set(x, y, c)


def parcel(cv, s):
    """The parcel, scaled to an s x s icon."""
    k = s / 32.0
    x0, y0, x1, y1 = int(5 * k), int(12 * k), int(27 * k), int(29 * k)
    cv.rect(x0, y0, x1, y1, EDGE)
    cv.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, TAN)
    mid = (x0 + x1) // 2
    cv.rect(mid - max(1, int(k)), y0 + 1, mid + max(1, int(k)), y1 - 1, TAPE)
    cv.rect(x0 + 1, y0 + int(4 * k), x1 - 1, y0 + int(4 * k) + max(1, int(k)), TAPE)


def idle(s):
    cv = Canvas(s, s)
    parcel(cv, s)
    return cv


def checking(s, frame, frames=5):
    cv = idle(s)
    k = s / 32.0
    a = 2 * math.pi * frame / frames - math.pi / 2
    cv.disc(16 * k + 10 * k * math.cos(a), 9 * k + 6 * k * math.sin(a), max(1.5, 3.2 * k), BLUE)
    return cv


def downloading(s, frame, frames=9):
    cv = idle(s)
    k = s / 32.0
    top = (frame * 12 / (frames - 1) - 2) * k
    cx = 16 * k
    cv.rect(int(cx - 2 * k), int(top), int(cx + 2 * k), int(top + 7 * k), GREEN)
    cv.polygon([(cx - 6 * k, top + 7 * k), (cx + 6 * k, top + 7 * k), (cx, top + 13 * k)], GREEN)
    return cv


def ico_image(cv):
    """One icon image: BITMAPINFOHEADER, 32-bit BGRA rows bottom-up, AND mask."""
    w, h = cv.w, cv.h
    header = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b''.join(bytes((b, g, r, a)) for row in reversed(cv.px) for (r, g, b, a) in row)
    stride = ((w + 31) // 32) * 4
    mask = b''
    for row in reversed(cv.px):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + xor + mask


def write_ico(name, canvases):
    images = [ico_image(cv) for cv in canvases]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for cv, data in zip(canvases, images):
        out += struct.pack('<BBBBHHII', cv.w % 256, cv.h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(out + b''.join(images))


FONT = {
    'A': ['01110', '10001', '10001', '11111', '10001', '10001', '10001'],
    'C': ['01111', '10000', '10000', '10000', '10000', '10000', '01111'],
    'D': ['11110', '10001', '10001', '10001', '10001', '10001', '11110'],
    'E': ['11111', '10000', '10000', '11110', '10000', '10000', '11111'],
    'L': ['10000', '10000', '10000', '10000', '10000', '10000', '11111'],
    'N': ['10001', '11001', '10101', '10011', '10001', '10001', '10001'],
    'P': ['11110', '10001', '10001', '11110', '10000', '10000', '10000'],
    'R': ['11110', '10001', '10001', '11110', '10100', '10010', '10001'],
    'S': ['01111', '10000', '10000', '01110', '00001', '00001', '11110'],
    'T': ['11111', '00100', '00100', '00100', '00100', '00100', '00100'],
    'U': ['10001', '10001', '10001', '10001', '10001', '10001', '01110'],
    ' ': ['00000'] * 7,
}


def text(cv, x, y, s, scale, c):
    for ch in s:
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == '1':
                    cv.rect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, c)
        x += 6 * scale


def write_bmp(name, cv):
    w, h = cv.w, cv.h
    stride = (w * 3 + 3) & ~3
    rows = b''
    for row in reversed(cv.px):
        line = b''.join(bytes((b, g, r)) for (r, g, b, _) in row)
        rows += line + b'\0' * (stride - len(line))
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    head = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(head + info + rows)


def banner():
    w, h = 362, 84
    cv = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            t = x / (w - 1)
            cv.set(x, y, (int(20 + 40 * t), int(60 + 80 * t), int(150 + 90 * t), 255))
    big = Canvas(64, 64)
    parcel(big, 64)
    for y in range(64):
        for x in range(64):
            if big.px[y][x][3]:
                cv.set(12 + x, 10 + y, big.px[y][x])
    text(cv, 92, 22, 'PARCELANE', 4, WHITE)
    text(cv, 94, 58, 'UPDATES', 2, WHITE)
    return cv


def main():
    write_ico('tray.ico', [idle(32), idle(16)])
    for i in range(5):
        write_ico('check%d.ico' % (i + 1), [checking(32, i), checking(16, i)])
    for i in range(9):
        write_ico('download%d.ico' % (i + 1), [downloading(32, i), downloading(16, i)])
    write_bmp('banner.bmp', banner())


if __name__ == '__main__':
    main()
