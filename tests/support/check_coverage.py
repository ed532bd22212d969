#!/usr/bin/env python3
"""Checks the coverage files of a headless run of the coverage_calls test
cartridge against what the cartridge left in work RAM.

    check_coverage.py FOLDER ROM WRAM RUNNER FRAMES

FOLDER is the coverage folder of the game (<base>/corvath-thessmoor-usa);
ROM the cartridge image, WRAM the runner's work-RAM file, RUNNER the
headless runner (its SHA-256 is the build digest). Every file is parsed with
the json module. Prints "ok" and exits 0 when everything holds; otherwise the
first failed check is named on standard error and the exit status is 1.
"""
import glob
import hashlib
import json
import os
import struct
import sys


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def expect(condition, message):
    if not condition:
        fail(message)


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def fnv1a(data):
    h = 0x811C9DC5
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def pc(value):
    return "0x%06X" % value


def main():
    folder, rom, wram_path, runner, frames = sys.argv[1:6]
    frames = int(frames)
    manifests = [p for p in glob.glob(os.path.join(folder, "*.json"))]
    expect(len(manifests) == 1, "one manifest expected, found %r" % os.listdir(folder))
    manifest_path = manifests[0]
    stem = os.path.basename(manifest_path)[: -len(".json")]
    journal_path = manifest_path[: -len(".json")] + ".jsonl"
    expect(os.path.exists(journal_path), "journal missing beside the manifest")
    expect(not glob.glob(os.path.join(folder, "*.tmp")), "temporary file left behind")

    with open(wram_path, "rb") as f:
        wram = f.read()
    calls, = struct.unpack_from("<H", wram, 0x10)
    ram_runs = wram[0x12] + wram[0x14]
    rom_call, counted, ram_call, jump, jump_target = struct.unpack_from("<5H", wram, 0x20)
    expect(calls == frames - 1 and ram_runs == calls and wram[0x12] == 20,
           "cartridge counters: %d calls, %d + %d RAM runs" % (calls, wram[0x12], wram[0x14]))

    with open(manifest_path, encoding="ascii") as f:
        text = f.read()
    manifest = json.loads(text)
    expect(text.endswith("}\n"), "manifest does not end with a brace and a newline")
    expect('"discoveries": [\n  {' in text and '},\n  {' in text, "discovery layout")
    expect(manifest["schema"] == "quarnel tier2 coverage v2", "manifest schema")
    expect(manifest["capture_id"] == stem, "capture id is not the file name")
    expect(manifest["rom_title"] == "corvath-thessmoor-usa", "rom_title")
    identity = manifest["identity"]
    expect(list(identity) == ["rom_sha256", "module_id", "program_digest", "build_digest",
                              "generation_digest", "mapper"], "identity keys")
    expect(identity["rom_sha256"] == sha256_of(rom), "rom_sha256 is not the cartridge's")
    expect(identity["build_digest"] == sha256_of(runner), "build_digest is not the runner's")
    expect(identity["module_id"] == "main" and identity["mapper"] == "lorom", "module/mapper")
    expect(manifest["checkpoint_complete"] is True, "checkpoint_complete")
    expect((manifest["total_tier_hits"], manifest["distinct_sites"],
            manifest["overflowed_tuples"], manifest["journal_write_failures"]) == (0, 3, 0, 0),
           "counters %r" % [manifest[k] for k in ("total_tier_hits", "distinct_sites",
                                                  "overflowed_tuples", "journal_write_failures")])

    expected = {
        (pc(rom_call), pc(counted), "call_gap"): calls,
        (pc(ram_call), "0x7E2000", "call_gap"): ram_runs,
        (pc(jump), pc(jump_target), "goto_gap"): calls,
    }
    found = {}
    for row in manifest["discoveries"]:
        key = (row["site_pc24"], row["target_pc24"], row["site_kind"])
        found[key] = row["observed_hits"]
        expect((row["entry_mx"], row["emulation"], row["fallback_reason"]) ==
               ("M1X0", 0, "missing_entry"), "row mode/reason %r" % row)
        expect(row["completed_hits"] == row["yielded_hits"] == row["pending_hits"] ==
               row["bail_hits"] == 0, "row outcomes %r" % row)
        expect(row["first_frame"] == 1 and row["last_frame"] == frames - 1, "frames %r" % row)
    expect(found == expected, "discoveries %r, expected %r" % (found, expected))

    routines = manifest["ram_routines"]
    expect(manifest["ram_routines_overflow"] == 0 and len(routines) == 1, "one RAM routine")
    routine = routines[0]
    first_bytes = bytes([0xEE, 0x12, 0x00, 0x6B]) + bytes(508)
    expect(routine["bytes"] == first_bytes.hex().upper(), "RAM routine bytes")
    expect(routine["hash"] == "0x%08X" % fnv1a(first_bytes), "RAM routine hash")
    expect((routine["entry_pc24"], routine["first_caller"], routine["hits"],
            routine["likely_len"], routine["terminated"], routine["nondeterministic"],
            routine["entry_mx"], routine["emulation"], routine["first_frame"]) ==
           ("0x7E2000", pc(ram_call), ram_runs, 512, False, True, "M1X0", 0, 1),
           "RAM routine %r" % {k: v for k, v in routine.items() if k != "bytes"})

    expect(manifest["dropped_cost_samples"] == 0, "dropped costs")
    costs = {c["target_pc24"]: c for c in manifest["costs"]}
    expect(all(c["processor"] == "snes_cpu" and c["record_kind"] == "instruction" and
               c["site_pc24"] == 0 for c in manifest["costs"]), "cost rows")
    jsl = costs[pc(rom_call)]
    expect((jsl["interpreted_instructions"], jsl["guest_cycles"], jsl["entry_mx"]) ==
           (calls, 8 * calls, "M1X0"), "cost of the JSL %r" % jsl)
    inc = costs["0x7E2000"]
    expect((inc["interpreted_instructions"], inc["guest_cycles"]) == (ram_runs, 6 * ram_runs),
           "cost of the RAM routine's INC %r" % inc)

    with open(journal_path, encoding="ascii") as f:
        lines = f.read().splitlines()
    rows = []
    for line in lines:
        record = json.loads(line)
        expect(record["schema"] == "quarnel tier2 discovery v2", "journal schema")
        expect(record["capture_id"] == stem and record["identity"] == identity, "journal identity")
        rows.append(record["row"])
    keys = [(r["site_pc24"], r["target_pc24"], r["site_kind"]) for r in rows]
    expect(sorted(keys) == sorted(expected), "journal rows %r" % keys)
    expect(all(r["observed_hits"] == 1 for r in rows), "journal rows are first sightings")
    sequences = [r["sequence"] for r in rows]
    expect(sequences == sorted(sequences) and len(set(sequences)) == 3, "row sequences")
    print("ok")


main()
