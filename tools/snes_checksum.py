#!/usr/bin/env python3
"""Writes the internal checksum of a linked test cartridge image.

The assembler cannot sum the finished image, so the build runs this after
linking. The checksum is the 16-bit sum of every byte of the image, taken with
the checksum field $0000 and the complement field $FFFF (a valid pair adds the
same bytes as any other valid pair, so the stored sum stays right once the
real pair is written). The complement is the checksum XOR $FFFF.

Usage: snes_checksum.py IMAGE HEADER_OFFSET   (e.g. 0x7FC0 or 0xFFC0)
"""
import sys


def write_checksum(path, header):
    with open(path, "rb") as f:
        image = bytearray(f.read())
    if header + 32 > len(image):
        raise SystemExit(f"{path}: header offset {header:#x} lies outside the image")
    complement_at = header + 0x1C
    checksum_at = header + 0x1E
    image[complement_at:complement_at + 2] = b"\xff\xff"
    image[checksum_at:checksum_at + 2] = b"\x00\x00"
    checksum = sum(image) & 0xFFFF
    complement = checksum ^ 0xFFFF
    image[complement_at:complement_at + 2] = complement.to_bytes(2, "little")
    image[checksum_at:checksum_at + 2] = checksum.to_bytes(2, "little")
    with open(path, "wb") as f:
        f.write(image)


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    write_checksum(argv[1], int(argv[2], 0))


if __name__ == "__main__":
    main(sys.argv)
