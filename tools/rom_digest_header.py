#!/usr/bin/env python3
"""Writes a C++ header with a ROM image's SHA-256 and CRC-32 as hex texts.

usage: rom_digest_header.py IMAGE HEADER PREFIX
The header defines PREFIX_SHA256_HEX and PREFIX_CRC32_HEX; it is written
through a temporary file and a rename, and left alone when unchanged.
"""
import hashlib
import os
import sys
import zlib


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    image_path, header_path, prefix = sys.argv[1:]
    with open(image_path, "rb") as image:
        data = image.read()
    text = (
        "// Generated from %s at build time; do not edit.\n"
        "#pragma once\n"
        "#define %s_SHA256_HEX \"%s\"\n"
        "#define %s_CRC32_HEX \"%08x\"\n"
        % (os.path.basename(image_path), prefix, hashlib.sha256(data).hexdigest(), prefix,
           zlib.crc32(data) & 0xFFFFFFFF)
    )
    try:
        with open(header_path) as old:
            if old.read() == text:
                return
    except OSError:
        pass
    temporary = header_path + ".tmp"
    with open(temporary, "w") as out:
        out.write(text)
    os.replace(temporary, header_path)


if __name__ == "__main__":
    main()
