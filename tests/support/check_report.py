#!/usr/bin/env python3
"""Parses a crash report with Python's json module and prints it flat, one
line per value, for the C++ tests to check:

    keys=reason,timestamp,...        the members in file order
    keys.MEMBER=k1,k2,...            the keys of each object member, in order
    PATH=VALUE                       every value (PATH joins keys and list
                                     indexes with '.'; VALUE is JSON)

Exits 1 with the parser's message when the file is not valid JSON or holds a
key twice in one object.
"""
import json
import sys


def pairs_without_repeats(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("repeated key in " + ",".join(keys))
    return dict(pairs)


def flatten(prefix, value, out):
    if isinstance(value, dict):
        out.append("keys%s=%s" % ("." + prefix if prefix else "", ",".join(value)))
        for key, item in value.items():
            flatten(prefix + "." + key if prefix else key, item, out)
    elif isinstance(value, list):
        out.append("%s.length=%d" % (prefix, len(value)))
        for index, item in enumerate(value):
            flatten("%s.%d" % (prefix, index), item, out)
    else:
        out.append("%s=%s" % (prefix, json.dumps(value, ensure_ascii=False)))


def main():
    try:
        with open(sys.argv[1], "rb") as file:
            report = json.loads(file.read().decode("utf-8"),
                                object_pairs_hook=pairs_without_repeats)
    except (OSError, ValueError) as error:
        print("invalid report: %s" % error, file=sys.stderr)
        return 1
    out = []
    flatten("", report, out)
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
