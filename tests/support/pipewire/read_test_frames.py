#!/usr/bin/env python3
"""Reads back frames of kivra-test-pipewire-source's picture.

    ffmpeg -i recording.mp4 -f rawvideo -pix_fmt rgb24 - | read_test_frames.py WIDTH HEIGHT

Takes decoded frames (rgb24, WIDTH x HEIGHT each, one after another) on
standard input or from a file named third, and prints one line a frame:
"frame N at X Y": N the frame number the source drew, (X, Y) the place on
the source's screen of the frame's top left pixel (0 0 for a full screen,
the area's corner for a cropped one), or "frame ? unreadable" when the frame
holds no whole tile of the picture. The picture's layout is described at the
top of PipeWireSourceMain.cpp; this reads only its black and white blocks and
the seams' edges, which lossy compression keeps (the place to a pixel).
"""

import sys

TILE = 128
SEAM = 4
BLOCK = 16


class Frame:
    def __init__(self, data, width, height):
        self.data = data
        self.width = width
        self.height = height

    def luma(self, x, y):
        i = (y * self.width + x) * 3
        return (self.data[i] + self.data[i + 1] + self.data[i + 2]) / 3

    def is_tile_colour(self, x, y):
        """Neither the seam's or a block's black nor a block's white."""
        i = (y * self.width + x) * 3
        r, g, b = self.data[i], self.data[i + 1], self.data[i + 2]
        return 45 < (r + g + b) / 3 < 215 and b > 130

    def block_is_white(self, x, y):
        """Whether the block around (x, y) is white, from its middle 5x5 pixels."""
        total = sum(self.luma(xx, yy) for yy in range(y - 2, y + 3) for xx in range(x - 2, x + 3))
        return total / 25 > 128

    def inside(self, x, y, margin=0):
        return margin <= x < self.width - margin and margin <= y < self.height - margin


def read_tile(frame, x, y):
    """From a point of a tile's colour: (number, origin x, origin y) or None."""
    # The seam's edge is where the brightness falls below half the colour's.
    half = frame.luma(x, y) / 2
    left = x
    while left > 0 and frame.luma(left - 1, y) >= half:
        left -= 1
    top = y
    while top > 0 and frame.luma(x, top - 1) >= half:
        top -= 1
    if left == 0 or top == 0:
        return None  # the seam is outside the frame: where the tile starts is unknown
    tile_x, tile_y = left - SEAM, top - SEAM
    word = 0
    for bit in range(32):
        bx = tile_x + BLOCK * (bit % 8) + BLOCK // 2
        by = tile_y + TILE // 2 + BLOCK * (bit // 8) + BLOCK // 2
        if not frame.inside(bx, by, 3):
            return None
        if frame.block_is_white(bx, by):
            word |= 1 << bit
    number, tx, ty = word & 0xFFFF, word >> 16 & 0xFF, word >> 24
    return number, TILE * tx - tile_x, TILE * ty - tile_y


def read_frame(frame):
    """The first whole tile's reading, scanning the frame in steps of 16 pixels."""
    for y in range(SEAM, frame.height, 16):
        for x in range(SEAM, frame.width, 16):
            if frame.is_tile_colour(x, y):
                found = read_tile(frame, x, y)
                if found:
                    return found
    return None


def main():
    if len(sys.argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    width, height = int(sys.argv[1]), int(sys.argv[2])
    if width < 1 or height < 1 or width * height > 8192 * 8192:
        sys.stderr.write("read_test_frames.py: a bad frame size\n")
        return 2
    stream = open(sys.argv[3], "rb") if len(sys.argv) == 4 else sys.stdin.buffer
    size = width * height * 3
    with stream:
        while True:
            data = stream.read(size)
            if len(data) < size:
                break
            found = read_frame(Frame(data, width, height))
            if found:
                print("frame %d at %d %d" % found)
            else:
                print("frame ? unreadable")
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
