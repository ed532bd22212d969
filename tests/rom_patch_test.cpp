// IPS and BPS appliers: the results of well-formed patches, every failure
// code with the case that provokes it, and a deterministic fuzz run that
// feeds random and mutated patches to all three entry points (IPS, BPS and
// ApplyBps); the sanitizer build turns any over-read into a failure.
#include "runtime/rom_patch.h"

#include "runtime/crc32.h"
#include "runtime/util.h"
#include "support/patch_writer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <stdlib.h>

#if defined(__SANITIZE_ADDRESS__)
// The out-of-memory case asks for an impossible buffer; let it fail with null
// as it does without the sanitizer.
extern "C" const char *__asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

const size_t kMiB = 1024 * 1024;

struct Applied {
    int code;
    Bytes result;
    bool outs_cleared; // on failure: null buffer and zero length
};

// A vector's bytes, never null: an empty source is still a given source.
const uint8_t *bytes_at(const Bytes &bytes) {
    static const uint8_t kNothing = 0;
    return bytes.empty() ? &kNothing : bytes.data();
}

Applied apply(const Bytes &source, const Bytes &patch, size_t limit) {
    // out points at itself and length holds 12345 before the call, so clearing on failure is
    // visible rather than assumed.
    uint8_t *out = (uint8_t *)&out; // not null, so that clearing shows
    size_t length = 12345;
    Applied a;
    a.code = snes_rom_patch_apply(bytes_at(source), source.size(), bytes_at(patch), patch.size(),
                                  limit, &out, &length);
    // outs_cleared is true only when the applier wrote both a null buffer and a zero length.
    a.outs_cleared = out == nullptr && length == 0;
    if (a.code == kRomPatchOk && out) {
        a.result.assign(out, out + length);
        // On success the caller owns the result buffer; it is copied and then released with free.
        free(out);
    }
    return a;
}

// Byte i is i × 31 + seed, wrapping at 256. For seed 7 this gives 7, 38, 69, …, so neighbouring
// bytes differ and a misplaced copy shows.
Bytes pattern_bytes(size_t n, uint8_t seed) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; i++) bytes[i] = (uint8_t)(i * 31 + seed);
    return bytes;
}

TEST(RomPatch, DetectAndStatusTexts) {
    struct Case {
        const char *bytes;
        size_t length;
        int kind;
    } cases[] = {
        {"PATCHEOF", 8, kRomPatchIps},          {"PATCHEO", 7, kRomPatchNone},
        {"BPS1xxxxxxxxxxxx", 16, kRomPatchBps}, {"BPS1xxxxxxxxxxx", 15, kRomPatchNone},
        {"patchEOF", 8, kRomPatchNone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(snes_rom_patch_detect((const uint8_t *)c.bytes, c.length), c.kind) << c.bytes;

    const char *texts[] = {"ok",
                           "patch is not a valid IPS or BPS file",
                           "patch was made for a different source ROM",
                           "patched result failed its own checksum",
                           "patched result exceeds the size limit",
                           "out of memory",
                           "unknown patch error"};
    // Codes 0 to 5 have their own texts; 6 and −1 fall back to the unknown-error text.
    for (int code = 0; code <= 6; code++)
        EXPECT_STREQ(snes_rom_patch_status_text(code), texts[code]);
    EXPECT_STREQ(snes_rom_patch_status_text(-1), "unknown patch error");
}

// Literal encodings, independent of the test's own writer: each continuation
// byte adds one unit of the next group of 7 bits.
TEST(RomPatch, BpsNumberDecoder) {
    struct Case {
        Bytes bytes;
        bool ok;
        uint64_t value;
        size_t used;
    } cases[] = {
        {{0x80}, true, 0, 1},
        {{0xFF}, true, 127, 1},
        {{0x00, 0x80}, true, 128, 2},
        {{0x7F, 0x80}, true, 255, 2},
        {{0x7F, 0xFF}, true, 127 + 128 + 127 * 128, 2},
        {{0x00, 0x00, 0x80}, true, 128 + 16384, 3},
        {{0x05, 0x81, 0xFF}, true, 5 + 128 + 128, 2}, // stops after the end byte
        // The smallest 9-byte number, 128 + 128^2 + ... + 128^8, and the
        // largest, 2^63 - 1 above it.
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, true, 0x0102040810204080ull, 9},
        {{0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF}, true, 0x810204081020407Full, 9},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, false, 0, 0},
        {{0x00, 0x00}, false, 0, 0}, // runs out
        {{}, false, 0, 0},
    };
    // On failure the value keeps its preset 77 and the cursor does not move (used is 0). For the
    // empty case, bytes_at supplies a start whose end equals it.
    for (const Case &c : cases) {
        const uint8_t *start = bytes_at(c.bytes);
        const uint8_t *cursor = start;
        uint64_t value = 77;
        bool ok = snes_rom_patch_read_bps_number(&cursor, start + c.bytes.size(), &value);
        EXPECT_EQ(ok, c.ok) << testing::PrintToString(c.bytes);
        EXPECT_EQ(value, ok ? c.value : 77u) << testing::PrintToString(c.bytes);
        EXPECT_EQ((size_t)(cursor - start), c.used) << testing::PrintToString(c.bytes);
    }
}

TEST(RomPatch, IpsLiteralPatch) {
    const Bytes source = {0, 1, 2, 3, 4, 5};
    // Each IPS record is a 3-byte big-endian offset, a 2-byte size and the data. Size 0 marks a
    // run: a 2-byte count and one value. Source byte 6 lies in the gap before the run at 7, so it
    // becomes 0 and the result is 10 bytes long.
    const Bytes patch = {'P', 'A', 'T', 'C', 'H', 0, 0, 2,    0, 2, 0xAA, 0xBB, // 2 bytes at 2
                         0,   0,   7,   0,   0,   0, 3, 0xCC,                   // 3 x $CC at 7
                         'E', 'O', 'F'};
    Applied a = apply(source, patch, kMiB);
    ASSERT_EQ(a.code, kRomPatchOk);
    EXPECT_EQ(a.result, (Bytes{0, 1, 0xAA, 0xBB, 4, 5, 0, 0xCC, 0xCC, 0xCC}));
}

TEST(RomPatch, MissingArgumentsGiveInvalidAndClearOuts) {
    Bytes source = pattern_bytes(16, 1);
    Bytes patch = IpsPatch().finish();
    uint8_t *out = source.data();
    size_t length = 7;
    // A null length pointer is refused, and the out pointer is still cleared. The next call shows
    // the same from the other side: a null out pointer, with length cleared.
    EXPECT_EQ(
        snes_rom_patch_apply(source.data(), 16, patch.data(), patch.size(), kMiB, &out, nullptr),
        kRomPatchInvalid);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(
        snes_rom_patch_apply(source.data(), 16, patch.data(), patch.size(), kMiB, nullptr, &length),
        kRomPatchInvalid);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(snes_rom_patch_apply(nullptr, 0, patch.data(), patch.size(), kMiB, &out, &length),
              kRomPatchInvalid);
    EXPECT_EQ(snes_rom_patch_apply(source.data(), 16, nullptr, 8, kMiB, &out, &length),
              kRomPatchInvalid);
    // A zero limit is refused as invalid, not as too large.
    Applied zero_limit = apply(source, patch, 0);
    EXPECT_EQ(zero_limit.code, kRomPatchInvalid);
    EXPECT_TRUE(zero_limit.outs_cleared);
    EXPECT_EQ(apply(source, bytes_of("PATCH"), kMiB).code, kRomPatchInvalid);
    EXPECT_EQ(apply(source, bytes_of("NOTAPATCH"), kMiB).code, kRomPatchInvalid);
}

TEST(RomPatch, IpsAppliesRecordsRunsAndTruncation) {
    const Bytes source = pattern_bytes(100, 7);

    Applied copy = apply(source, IpsPatch().finish(), kMiB);
    ASSERT_EQ(copy.code, kRomPatchOk);
    EXPECT_EQ(copy.result, source);

    IpsPatch records;
    records.record(2, {0xAA, 0xBB}).run(10, 3, 0xCC).record(104, {0xDD});
    Applied patched = apply(source, records.finish(), kMiB);
    ASSERT_EQ(patched.code, kRomPatchOk);
    Bytes expected = source;
    expected[2] = 0xAA;
    expected[3] = 0xBB;
    expected[10] = expected[11] = expected[12] = 0xCC;
    // The record at 104 lies past the 100-byte source, so bytes 100 to 103 are zero-filled.
    expected.resize(105, 0); // the gap before a record past the end is zero
    expected[104] = 0xDD;
    EXPECT_EQ(patched.result, expected);

    Applied cut = apply(source, records.finish_truncated(50), kMiB);
    ASSERT_EQ(cut.code, kRomPatchOk);
    EXPECT_EQ(cut.result, Bytes(expected.begin(), expected.begin() + 50));

    // A truncation length beyond the result never lengthens it.
    Applied long_cut = apply(source, records.finish_truncated(5000), kMiB);
    ASSERT_EQ(long_cut.code, kRomPatchOk);
    EXPECT_EQ(long_cut.result, expected);
}

TEST(RomPatch, IpsGrowsUpToTheLimitAndNoFurther) {
    const Bytes source = pattern_bytes(1000, 3);
    // Two bytes at 0x3FFFFF end at 0x400001, so the result needs 4 MiB + 1 bytes and a 4 MiB limit
    // refuses it.
    Bytes patch = IpsPatch().record(0x3FFFFF, {0x11, 0x22}).finish();

    Applied refused = apply(source, patch, 4 * kMiB);
    EXPECT_EQ(refused.code, kRomPatchTooLarge);
    EXPECT_TRUE(refused.outs_cleared);

    Applied grown = apply(source, patch, 16 * kMiB);
    ASSERT_EQ(grown.code, kRomPatchOk);
    ASSERT_EQ(grown.result.size(), 4 * kMiB + 1);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), grown.result.begin()));
    EXPECT_EQ(grown.result[1000], 0);
    EXPECT_EQ(grown.result[0x3FFFFE], 0);
    EXPECT_EQ(grown.result[0x3FFFFF], 0x11);
    EXPECT_EQ(grown.result[0x400000], 0x22);

    // A limit below the source, and exactly at the last byte written.
    EXPECT_EQ(apply(source, IpsPatch().finish(), 999).code, kRomPatchTooLarge);
    // A byte at 1999 makes exactly 2000 bytes, which fits. A run of 2 at 1999 needs 2001, which
    // does not.
    Applied exact = apply(source, IpsPatch().record(1999, {9}).finish(), 2000);
    ASSERT_EQ(exact.code, kRomPatchOk);
    EXPECT_EQ(exact.result.size(), 2000u);
    EXPECT_EQ(apply(source, IpsPatch().run(1999, 2, 9).finish(), 2000).code, kRomPatchTooLarge);
}

TEST(RomPatch, MalformedIpsIsInvalid) {
    const Bytes source = pattern_bytes(64, 5);
    Bytes header_cut = IpsPatch().record(1, {1, 2, 3}).bytes;
    header_cut.insert(header_cut.end(), {0, 0, 5, 0}); // 4 of a record's 5 header bytes
    Bytes data_cut = IpsPatch().record(1, {1, 2, 3}).bytes;
    data_cut.pop_back();
    Bytes run_cut = IpsPatch().run(1, 4, 7).bytes;
    run_cut.pop_back();
    Bytes junk_after_eof = IpsPatch().finish();
    junk_after_eof.push_back(1);
    Bytes four_after_eof = IpsPatch().finish_truncated(10);
    four_after_eof.push_back(1);
    const Bytes cases[] = {
        header_cut,
        data_cut,
        run_cut,
        IpsPatch().record(1, {1, 2}).bytes,  // no "EOF"
        IpsPatch().run(3, 0, 0xFF).finish(), // run of length 0
        junk_after_eof,
        four_after_eof,
        bytes_of("PATCHEO"),
        bytes_of("PATCH\0\0"),
    };
    // Every malformed case must fail as invalid and clear both outputs.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        Applied a = apply(source, cases[i], kMiB);
        EXPECT_EQ(a.code, kRomPatchInvalid) << "case " << i;
        EXPECT_TRUE(a.outs_cleared) << "case " << i;
    }
}

// A target built with every action: source read, target read, source copy in
// both directions, and an overlapping target copy that repeats a pattern.
struct BpsExample {
    Bytes source = pattern_bytes(40, 9);
    Bytes target;
    BpsPatch writer;

    // Declares a 40-byte source and a 56-byte target: 8 + 3 + 5 + 4 + 3 + 33 = 56.
    explicit BpsExample(const std::string &metadata = "") : writer(40, 56, metadata) {
        writer.source_read(8);         // target[0..8) = source[0..8)
        writer.target_read({1, 2, 3}); // target[8..11)
        // Source copies are relative to where the last source copy ended. From 0, +30 reads
        // 30..35; from 35, −25 reads 10..14.
        writer.source_copy(30, 5);     // source[30..35)
        writer.source_copy(-25, 4);    // source[10..14)
        writer.target_copy(8, 3);      // target[8..11) again
        // The previous target copy ended at 11, so +9 starts at 20 while output is at 23. The copy
        // reads bytes it has just written, which repeats bytes 20 to 22.
        writer.target_copy(9, 33);     // from 20 at 23: overlaps, repeats 3 bytes
        target.assign(source.begin(), source.begin() + 8);
        target.insert(target.end(), {1, 2, 3});
        target.insert(target.end(), source.begin() + 30, source.begin() + 35);
        target.insert(target.end(), source.begin() + 10, source.begin() + 14);
        target.insert(target.end(), {1, 2, 3});
        // Mirrors the overlapping copy one byte at a time, each new byte taken from 3 back.
        for (int i = 0; i < 33; i++) target.push_back(target[target.size() - 3]);
    }
    Bytes patch() const { return writer.finish(source, target); }
};

TEST(RomPatch, BpsEveryActionAndMetadata) {
    BpsExample plain;
    ASSERT_EQ(plain.target.size(), 56u);
    Applied a = apply(plain.source, plain.patch(), kMiB);
    ASSERT_EQ(a.code, kRomPatchOk);
    EXPECT_EQ(a.result, plain.target);

    BpsExample with_metadata("<meta>any text</meta>");
    Applied b = apply(with_metadata.source, with_metadata.patch(), kMiB);
    ASSERT_EQ(b.code, kRomPatchOk);
    EXPECT_EQ(b.result, plain.target);

    // A target of exactly the limit fits; one byte less of limit does not.
    EXPECT_EQ(apply(plain.source, plain.patch(), 56).code, kRomPatchOk);
    EXPECT_EQ(apply(plain.source, plain.patch(), 55).code, kRomPatchTooLarge);
}

// A BPS patch from the raw bytes that follow "BPS1" (sizes, metadata and
// actions), for headers the writer would never produce.
Bytes raw_bps(std::initializer_list<Bytes> pieces, uint32_t source_crc, uint32_t target_crc) {
    // The writer's own header is replaced by "BPS1" and the raw pieces. finish then adds the given
    // source and target CRCs, so headers the writer would never produce can be built.
    BpsPatch patch(0, 0);
    patch.bytes = bytes_of("BPS1");
    for (const Bytes &piece : pieces)
        patch.bytes.insert(patch.bytes.end(), piece.begin(), piece.end());
    return patch.finish(source_crc, target_crc);
}

Bytes number(uint64_t value) {
    Bytes out;
    bps_put_number(&out, value);
    return out;
}

TEST(RomPatch, BpsFailureCodes) {
    BpsExample ex;
    const Bytes &src = ex.source;
    const Bytes short_source(src.begin(), src.end() - 1);
    auto crc = [](const Bytes &b) { return crc32_compute(b.data(), b.size()); };
    const Bytes good = ex.patch();
    Bytes last_byte_changed = good;
    last_byte_changed.back() ^= 1;
    const Bytes nine_bytes = {0, 0, 0, 0, 0, 0, 0, 0, 0x80};
    const Bytes ten_bytes = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};

    struct Case {
        const char *what;
        Bytes source;
        Bytes patch;
        size_t limit;
        int code;
    } cases[] = {
        {"last byte changed", src, last_byte_changed, kMiB, kRomPatchInvalid},
        {"sixteen bytes", src, Bytes(good.begin(), good.begin() + 16), kMiB, kRomPatchInvalid},
        {"source of another length, same CRC", short_source,
         BpsPatch(src.size(), 1).target_read({0}).finish(crc(short_source), crc(Bytes{0})), kMiB,
         kRomPatchWrongSource},
        {"source CRC differs", src, BpsPatch(src.size(), 1).target_read({0}).finish(0, crc({0})),
         kMiB, kRomPatchWrongSource},
        {"target CRC differs", src, ex.writer.finish(crc(src), crc(ex.target) ^ 1), kMiB,
         kRomPatchBadChecksum},
        {"nine-byte target size decodes", src,
         raw_bps({number(40), nine_bytes, number(0)}, crc(src), 0), kMiB, kRomPatchTooLarge},
        {"ten-byte target size", src, raw_bps({number(40), ten_bytes, number(0)}, crc(src), 0),
         kMiB, kRomPatchInvalid},
        {"metadata runs into trailer", src,
         raw_bps({number(40), number(0), number(1)}, crc(src), 0), kMiB, kRomPatchInvalid},
        {"target read past actions", src,
         raw_bps({number(40), number(4), number(0), number((3 << 2) | 1), {1, 2}}, crc(src),
                 crc(Bytes(4))),
         kMiB, kRomPatchInvalid},
        {"source read past source", src,
         BpsPatch(src.size(), 41).source_read(41).finish(src, Bytes(41)), kMiB, kRomPatchInvalid},
        {"source copy below 0", src, BpsPatch(src.size(), 1).source_copy(-1, 1).finish(src, {0}),
         kMiB, kRomPatchInvalid},
        {"source copy past end", src,
         BpsPatch(src.size(), 2).source_copy(39, 2).finish(src, Bytes(2)), kMiB, kRomPatchInvalid},
        {"target copy of unwritten output", src,
         BpsPatch(src.size(), 2).target_read({1}).target_copy(1, 1).finish(src, Bytes(2)), kMiB,
         kRomPatchInvalid},
        {"target copy with no output", src,
         BpsPatch(src.size(), 1).target_copy(0, 1).finish(src, Bytes(1)), kMiB, kRomPatchInvalid},
        {"write past target size", src,
         BpsPatch(src.size(), 2).target_read({1, 2, 3}).finish(src, {1, 2}), kMiB,
         kRomPatchInvalid},
        {"output short of target size", src,
         BpsPatch(src.size(), 3).target_read({1, 2}).finish(src, {1, 2, 0}), kMiB,
         kRomPatchInvalid},
    };
    for (const Case &c : cases) {
        Applied a = apply(c.source, c.patch, c.limit);
        EXPECT_EQ(a.code, c.code) << c.what;
        // Every failure must also clear both outputs.
        EXPECT_TRUE(a.code == kRomPatchOk || a.outs_cleared) << c.what;
        size_t size = 99;
        // Every case, including the too-large ones, must fail through ApplyBps too, returning null
        // and setting the size to 0.
        uint8_t *image =
            ApplyBps(c.source.data(), c.source.size(), c.patch.data(), c.patch.size(), &size);
        EXPECT_EQ(image, nullptr) << c.what;
        EXPECT_EQ(size, 0u) << c.what;
        free(image);
    }
}

TEST(RomPatch, BpsOutOfMemory) {
    // Declares a target of 2^62 bytes under an unbounded limit.
    Bytes source = {1};
    // Declares a 2^62-byte target. With SIZE_MAX as the limit only the allocation can fail, which
    // yields the out-of-memory code; ApplyBps returns null even with a null size pointer.
    Bytes patch = BpsPatch(1, 1ull << 62).finish(source, source);
    EXPECT_EQ(apply(source, patch, SIZE_MAX).code, kRomPatchOutOfMemory);
    EXPECT_EQ(ApplyBps(source.data(), 1, patch.data(), patch.size(), nullptr), nullptr);
}

// ---- Fuzz run -----------------------------------------------------------------

struct Rng {
    std::mt19937_64 engine;
    explicit Rng(uint64_t seed) : engine(seed) {}
    // n must be above zero; every caller passes a positive bound or checks for empty first.
    uint64_t below(uint64_t n) { return engine() % n; }
    Bytes bytes(size_t n) {
        Bytes out(n);
        for (uint8_t &b : out) b = (uint8_t)engine();
        return out;
    }
};

struct Generated {
    Bytes source;
    Bytes patch;
    Bytes expected; // what the unmutated patch makes of the source
};

// A random valid BPS patch: the target is built by random actions of all
// four kinds, so the expected result is known.
Generated random_bps(Rng &rng) {
    Generated g;
    g.source = rng.bytes(rng.below(300));
    const size_t target_size = rng.below(400);
    Bytes metadata = rng.bytes(rng.below(4));
    BpsPatch writer(g.source.size(), target_size, std::string(metadata.begin(), metadata.end()));
    Bytes &target = g.expected;
    int64_t source_pos = 0, target_pos = 0;
    const size_t source_size = g.source.size();
    while (target.size() < target_size) {
        // Each action is 1 to 40 bytes long and never longer than what the target still lacks. An
        // action that cannot apply breaks out without adding bytes, and the loop draws again.
        size_t length = 1 + rng.below(std::min<size_t>(target_size - target.size(), 40));
        switch (rng.below(4)) {
        case 0:
            // A source read copies the source at the current target position, so it applies only
            // while the target is shorter than the source.
            if (target.size() >= source_size) break;
            length = std::min(length, source_size - target.size());
            writer.source_read(length);
            target.insert(target.end(), g.source.begin() + target.size(),
                          g.source.begin() + target.size() + length);
            break;
        case 1: {
            Bytes data = rng.bytes(length);
            writer.target_read(data);
            target.insert(target.end(), data.begin(), data.end());
            break;
        }
        case 2: {
            if (source_size == 0) break;
            int64_t from = (int64_t)rng.below(source_size);
            length = std::min(length, source_size - (size_t)from);
            // The offset is given relative to the end of the previous source copy, and source_pos
            // tracks that end.
            writer.source_copy(from - source_pos, length);
            target.insert(target.end(), g.source.begin() + from, g.source.begin() + from + length);
            source_pos = from + (int64_t)length;
            break;
        }
        default: {
            if (target.empty()) break;
            int64_t from = (int64_t)rng.below(target.size());
            writer.target_copy(from - target_pos, length);
            // from lies inside the target written so far, but from + length may run past it.
            // Pushing one byte at a time repeats freshly written bytes, as the applier must.
            for (size_t i = 0; i < length; i++) target.push_back(target[from + i]);
            target_pos = from + (int64_t)length;
            break;
        }
        }
    }
    g.patch = writer.finish(g.source, target);
    return g;
}

// A random valid IPS patch of records and runs, some past the source's end,
// with an optional truncation.
Generated random_ips(Rng &rng) {
    Generated g;
    g.source = rng.bytes(rng.below(300));
    Bytes &model = g.expected;
    model = g.source;
    IpsPatch writer;
    for (uint64_t n = rng.below(6); n > 0; n--) {
        // Offsets are evenly split between near the source (under 400) and far past it (under
        // 70000), which forces zero-filled growth.
        uint32_t offset = (uint32_t)(rng.below(2) ? rng.below(400) : rng.below(70000));
        Bytes data = rng.bytes(1 + rng.below(50));
        if (rng.below(2)) data.assign(1 + rng.below(300), (uint8_t)rng.below(256));
        // A record can be written as a run only when it has at least two bytes, all equal.
        bool as_run = data.size() > 1 && data == Bytes(data.size(), data[0]) && rng.below(2);
        if (as_run)
            writer.run(offset, (uint16_t)data.size(), data[0]);
        else
            writer.record(offset, data);
        // The model grows with zeros up to the record's end and then takes the data, as the
        // applier does.
        if (model.size() < offset + data.size()) model.resize(offset + data.size(), 0);
        std::copy(data.begin(), data.end(), model.begin() + offset);
    }
    if (rng.below(3) == 0) {
        uint32_t length = (uint32_t)rng.below(model.size() + 50);
        g.patch = writer.finish_truncated(length);
        // A truncation length above the model's size leaves the model unchanged, matching
        // IpsAppliesRecordsRunsAndTruncation.
        if (length < model.size()) model.resize(length);
    } else {
        g.patch = writer.finish();
    }
    return g;
}

Bytes mutate(Rng &rng, Bytes patch) {
    // Applies 1 to 4 edits: flip a bit, replace a byte, cut the patch at a point, insert 1 to 8
    // random bytes, or erase up to 8 bytes. On an empty patch the position is 0.
    for (uint64_t n = 1 + rng.below(4); n > 0; n--) {
        size_t at = patch.empty() ? 0 : rng.below(patch.size());
        switch (rng.below(5)) {
        case 0:
            if (!patch.empty()) patch[at] ^= (uint8_t)(1u << rng.below(8));
            break;
        case 1:
            if (!patch.empty()) patch[at] = (uint8_t)rng.below(256);
            break;
        case 2: patch.resize(at); break;
        case 3: {
            Bytes extra = rng.bytes(1 + rng.below(8));
            patch.insert(patch.begin() + at, extra.begin(), extra.end());
            break;
        }
        default:
            patch.erase(patch.begin() + at,
                        patch.begin() + at + std::min<size_t>(patch.size() - at, 1 + rng.below(8)));
            break;
        }
    }
    return patch;
}

// Runs the patch through all three entry points and returns the first broken
// promise, or "" when all hold.
std::string check_entry_points(const Bytes &source, const Bytes &patch, size_t limit) {
    Applied a = apply(source, patch, limit);
    // The code must lie between kRomPatchOk and kRomPatchOutOfMemory.
    if (a.code < kRomPatchOk || a.code > kRomPatchOutOfMemory) return "unknown code";
    if (a.code != kRomPatchOk && !a.outs_cleared) return "outs not cleared on failure";
    if (a.code == kRomPatchOk && a.result.size() > limit) return "result above the limit";
    size_t size = 0;
    uint8_t *image =
        ApplyBps(bytes_at(source), source.size(), bytes_at(patch), patch.size(), &size);
    Bytes via_apply_bps = image ? Bytes(image, image + size) : Bytes();
    free(image);
    // ApplyBps takes no limit. It must never accept a patch that is not BPS, must agree with the
    // applier on every success, and must refuse whatever the applier refuses for any reason other
    // than size.
    bool is_bps = snes_rom_patch_detect(patch.data(), patch.size()) == kRomPatchBps;
    if (!is_bps && image) return "ApplyBps accepted a patch that is not BPS";
    if (is_bps && a.code == kRomPatchOk && (!image || via_apply_bps != a.result))
        return "ApplyBps disagrees with the BPS applier";
    if (is_bps && a.code != kRomPatchOk && a.code != kRomPatchTooLarge && image)
        return "ApplyBps accepted a patch the BPS applier refused";
    return "";
}

TEST(RomPatchFuzz, RandomAndMutatedPatchesNeverBreakTheContract) {
    // A fixed seed, so every run feeds the same patches.
    Rng rng(0x5EED2149);
    const int kRounds = 4000;
    const size_t kGenerousLimit = 128 * 1024; // above anything the generators write
    int applied = 0;
    for (int round = 0; round < kRounds; round++) {
        // Odd rounds build a BPS patch and even rounds an IPS patch.
        Generated g = round % 2 ? random_bps(rng) : random_ips(rng);
        bool bps = round % 2;

        Applied clean = apply(g.source, g.patch, kGenerousLimit);
        // The unmutated patch must apply and rebuild the model exactly.
        ASSERT_EQ(clean.code, kRomPatchOk) << "round " << round;
        ASSERT_EQ(clean.result, g.expected) << "round " << round;
        ASSERT_EQ(check_entry_points(g.source, g.patch, kGenerousLimit), "") << "round " << round;

        for (int variant = 0; variant < 6; variant++) {
            // One variant in four gets a random limit from 1 to 70000; the rest use 64 KiB.
            size_t limit = rng.below(4) == 0 ? 1 + rng.below(70000) : 64 * 1024;
            Bytes patch = mutate(rng, g.patch);
            // For three BPS variants in four, the patch checksum is refreshed after mutation, so
            // the damage reaches the decoder instead of stopping at the checksum.
            if (bps && rng.below(4) != 0) bps_refresh_patch_crc(&patch);
            ASSERT_EQ(check_entry_points(g.source, patch, limit), "")
                << "round " << round << " variant " << variant;
            applied++;
        }

        // Pure noise behind each magic.
        Bytes noise = bytes_of(bps ? "BPS1" : "PATCH");
        Bytes tail = rng.bytes(rng.below(64));
        noise.insert(noise.end(), tail.begin(), tail.end());
        if (bps) bps_refresh_patch_crc(&noise);
        ASSERT_EQ(check_entry_points(g.source, noise, 64 * 1024), "") << "round " << round;
        applied += 2;
    }
    // Each round adds 6 for the variants and 2 for the noise check, so the count is 8 per round.
    EXPECT_EQ(applied, kRounds * 8);
}

} // namespace
