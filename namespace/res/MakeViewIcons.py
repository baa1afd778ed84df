#!/usr/bin/env python3
# Writes ViewIcons.res: the view's four 16 x 16 status-bar icons (idle, busy,
# offline, logged-in user) as icon groups 238, 248, 239 and 240.
#
# wrc numbers the images of an .rc file's icons from 1, so the images of two
# .rc files collide when the module links them; these images carry ids of
# their own (the group's id times ten) instead.
import os
import struct

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
LANG_EN_US = 0x0409


def icon_image(pixels):
    """A 16-colour 16 x 16 icon image (header, palette, colours, mask)."""
    colours = b''
    mask = b''
    for y in range(15, -1, -1):
        row = bytearray(8)
        bits = bytearray(4)
        for x in range(16):
            c = pixels[y][x]
            if c is None:
                bits[x // 8] |= 0x80 >> (x % 8)
                c = 0
            row[x // 2] |= c << 4 if x % 2 == 0 else c
        colours += bytes(row)
        mask += bytes(bits)
    header = struct.pack('<IiiHHIIiiII', 40, 16, 32, 1, 4, 0, len(colours) + len(mask), 0, 0, 16, 0)
    palette = b''.join(bytes([b, g, r, 0]) for r, g, b in PALETTE)
    return header + palette + colours + mask


def disc(colour, centre=None):
    pixels = [[None] * 16 for _ in range(16)]
    for y in range(16):
        for x in range(16):
            d = (x - 7.5) ** 2 + (y - 7.5) ** 2
            if d <= 49:
                pixels[y][x] = 0 if d > 36 else colour
            if centre is not None and d <= 9:
                pixels[y][x] = centre
    return pixels


def user():
    pixels = [[None] * 16 for _ in range(16)]
    for y in range(16):
        for x in range(16):
            if (x - 7.5) ** 2 + (y - 4.5) ** 2 <= 10:
                pixels[y][x] = 12
            if y >= 9 and abs(x - 7.5) <= 3 + (y - 9) * 0.6:
                pixels[y][x] = 12
    return pixels


def entry(type_id, name_id, data, flags):
    header = struct.pack('<II', len(data), 32) + struct.pack('<HHHH', 0xFFFF, type_id, 0xFFFF, name_id)
    header += struct.pack('<IHHII', 0, flags, LANG_EN_US, 0, 0)
    return header + data + b'\0' * ((4 - len(data) % 4) % 4)


def main():
    icons = [(238, disc(10)), (248, disc(11, 1)), (239, disc(8)), (240, user())]
    out = struct.pack('<II', 0, 32) + struct.pack('<HHHH', 0xFFFF, 0, 0xFFFF, 0) + b'\0' * 16
    for group, pixels in icons:
        image = icon_image(pixels)
        out += entry(3, group * 10, image, 0x1010)
        directory = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHIH', 16, 16, 16, 0, 1, 4, len(image),
                                                               group * 10)
        out += entry(14, group, directory, 0x1030)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'ViewIcons.res')
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
