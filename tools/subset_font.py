#!/usr/bin/env python3
"""Cuts one face of a font file (or font collection) down to the code points
listed in a file, for the launcher's font atlas.

    subset_font.py SOURCE FAMILY UNICODES_FILE OUTPUT

SOURCE is a .ttf/.otf font or a .ttc collection; FAMILY is the family name
(name ID 1) of the face to take from a collection ("Noto Sans CJK JP").
UNICODES_FILE holds code points or ranges ("U+3000-30FF"), one or more a
line. OUTPUT is written through a temporary file and renamed into place, so
an interrupted build leaves no half-written font.
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont


def pick_face(source, family):
    with open(source, "rb") as f:
        is_collection = f.read(4) == b"ttcf"
    faces = TTCollection(source).fonts if is_collection else [TTFont(source)]
    for face in faces:
        if face["name"].getDebugName(1) == family:
            return face
    names = ", ".join(str(face["name"].getDebugName(1)) for face in faces)
    sys.exit("subset_font: no face '%s' in %s (it has: %s)" % (family, source, names))


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    source, family, unicodes_file, output = sys.argv[1:]
    with open(unicodes_file) as f:
        unicodes = subset.parse_unicodes(f.read().replace("\n", ","))
    if not unicodes:
        sys.exit("subset_font: no code points in %s" % unicodes_file)
    face = pick_face(source, family)
    options = subset.Options()
    options.layout_features = []  # the atlas draws single glyphs, no shaping
    options.name_IDs = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(face)
    temporary = output + ".tmp"
    face.save(temporary)
    os.replace(temporary, output)


if __name__ == "__main__":
    main()
