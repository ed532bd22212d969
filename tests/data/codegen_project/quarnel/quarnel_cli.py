#!/usr/bin/env python3
"""Stand-in source generator for the rebuild tests.

Records its arguments (NUL-separated) in argv.bin in the project root,
prints JSON-lines progress and plain lines, and writes the sources marker
src/gen/dispatch_v2.c. QUARNEL_FIXTURE_MODE picks another ending: "verify"
exits 3, "fail" exits 1, "signal" is killed by signal 9, "errors" prints error lines and a hint line and
exits 1, "long" also prints a line of 2,000 characters.
"""
import os
import sys

args = sys.argv
root = args[args.index("--project-root") + 1]
with open(os.path.join(root, "argv.bin"), "wb") as record:
    record.write(b"\0".join(os.fsencode(a) for a in args))

mode = os.environ.get("QUARNEL_FIXTURE_MODE", "")
out = sys.stdout
out.write('{"event":"phase","phase":"link","pct":0.5}\n')
out.write('{"event":"phase","phase":"scan","message":"x","pct": 0.25}\n')
out.write('{"event":"phase","phase":"emit"}\n')
out.write('{"event":"log","message":"scanning banks"}\n')
out.write('{"event":"error","message":"bank 3 error"}\n')
out.write('{"event":"other","message":"ignored error"}\n')
out.write("plain line\r\n")
if mode == "long":
    out.write("L" * 2000 + "\n")
if mode == "errors":
    out.write("error: one\nfatal: two\nstill dirty after 100 tries\nerror: three\n")
out.write("last line without a line feed")
out.flush()
if mode == "verify":
    sys.exit(3)
if mode == "signal":
    os.kill(os.getpid(), 9)
if mode in ("fail", "errors"):
    sys.exit(1)
gen = os.path.join(root, "src", "gen")
os.makedirs(gen, exist_ok=True)
with open(os.path.join(gen, "dispatch_v2.c"), "w") as marker:
    marker.write("/* generated */\n")
