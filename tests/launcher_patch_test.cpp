// The launcher's IPS, IPS32 and BPS appliers: a table of well-formed and
// malformed patches with the image each gives, the output cap, and hostile
// patches (every truncation, damaged bytes, huge sizes) run under the
// sanitizer build. The program is linked with --wrap=malloc and
// --wrap=realloc so that a test sees every allocation of the code under test
// (the largest one must stay within the cap) and can fail a chosen one.
#include "launcher/launcher_patch.h"

#include "runtime/crc32.h"
#include "support/patch_writer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

static bool s_counting;
static int s_allocations;
static int s_fail_allocation_at = -1;
static size_t s_largest_allocation;

static bool allocation_allowed(size_t size) {
    if (!s_counting) return true;
    if (size > s_largest_allocation) s_largest_allocation = size;
    return s_allocations++ != s_fail_allocation_at;
}

extern "C" void *__real_malloc(size_t size);
extern "C" void *__wrap_malloc(size_t size) {
    return allocation_allowed(size) ? __real_malloc(size) : nullptr;
}
extern "C" void *__real_realloc(void *old, size_t size);
extern "C" void *__wrap_realloc(void *old, size_t size) {
    return allocation_allowed(size) ? __real_realloc(old, size) : nullptr;
}

namespace {

const size_t kCap = kLauncherPatchMaxOutput;

struct FreeBytes {
    void operator()(uint8_t *bytes) const { free(bytes); }
};

struct Applied {
    int ok;
    std::unique_ptr<uint8_t, FreeBytes> data; // the image, owned
    size_t size;
    bool outs_cleared; // on refusal: null buffer and zero size
    int allocations;
    size_t largest_allocation;
    Bytes image() const { return Bytes(data.get(), data.get() + size); }
};

typedef int ApplyFunction(const uint8_t *, size_t, const uint8_t *, size_t, uint8_t **, size_t *);

Applied apply_raw(ApplyFunction *function, const uint8_t *source, size_t source_size,
                  const Bytes &patch, int fail_allocation_at = -1) {
    uint8_t *out = (uint8_t *)&out; // not null, so that clearing shows
    size_t size = 12345;
    s_allocations = 0;
    s_largest_allocation = 0;
    s_fail_allocation_at = fail_allocation_at;
    s_counting = true;
    Applied a;
    a.ok = function(source, source_size, patch.empty() ? nullptr : patch.data(), patch.size(), &out,
                    &size);
    s_counting = false;
    a.allocations = s_allocations;
    a.largest_allocation = s_largest_allocation;
    a.outs_cleared = out == nullptr && size == 0;
    a.size = a.ok ? size : 0;
    if (a.ok) a.data.reset(out);
    return a;
}

Applied apply_with(ApplyFunction *function, const Bytes &source, const Bytes &patch,
                   int fail_allocation_at = -1) {
    return apply_raw(function, source.empty() ? nullptr : source.data(), source.size(), patch,
                     fail_allocation_at);
}

Applied run_patch(const Bytes &source, const Bytes &patch) {
    return apply_with(rom_patch_apply, source, patch);
}

Bytes pattern(size_t n, uint8_t seed) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; i++) bytes[i] = (uint8_t)(i * 29 + seed);
    return bytes;
}

Bytes concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One row of a patch table: the image the patch gives, or a refusal.
struct PatchCase {
    const char *name;
    Bytes source, patch;
    int ok;
    Bytes image;
};

// Applies the case through rom_patch_apply and through the format's own
// applier, which must agree.
void check_case(const PatchCase &c, ApplyFunction *format_applier) {
    SCOPED_TRACE(c.name);
    Applied a = run_patch(c.source, c.patch);
    EXPECT_EQ(a.ok, c.ok);
    if (c.ok) {
        EXPECT_EQ(a.size, c.image.size());
        EXPECT_TRUE(a.image() == c.image);
    } else {
        EXPECT_TRUE(a.outs_cleared);
    }
    EXPECT_EQ(apply_with(format_applier, c.source, c.patch).ok, c.ok);
}

TEST(LauncherPatch, DetectFormat) {
    struct Case {
        const char *bytes;
        size_t size;
        int format;
    } cases[] = {
        {"PATCH", 5, kLauncherPatchIps},   {"PATC", 4, kLauncherPatchNone},
        {"IPS32", 5, kLauncherPatchIps32}, {"IPS3", 4, kLauncherPatchNone},
        {"BPS1", 4, kLauncherPatchBps},    {"BPS", 3, kLauncherPatchNone},
        {"patch", 5, kLauncherPatchNone},  {"BPS2xxxx", 8, kLauncherPatchNone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ips_detect_format((const uint8_t *)c.bytes, c.size), c.format) << c.bytes;
    EXPECT_EQ(ips_detect_format(nullptr, 8), kLauncherPatchNone);
}

TEST(LauncherPatch, IpsRecords) {
    const Bytes source = pattern(16, 1);
    Bytes inside = source;
    inside[2] = 0xAA;
    inside[3] = 0xBB;
    Bytes run_inside = source;
    memset(run_inside.data() + 4, 0x55, 3);
    Bytes past_end = concat(source, {0, 0, 0, 0, 1, 2});
    Bytes run_past_end = concat(source, Bytes(8, 0));
    Bytes ips32_above_16mib = source;
    ips32_above_16mib.resize(0x01000002, 0);
    ips32_above_16mib[0x01000000] = 7;
    ips32_above_16mib[0x01000001] = 8;

    const PatchCase cases[] = {
        {"header and terminator only: an unchanged copy", source, IpsPatch().finish(), 1, source},
        {"record inside the source", source, IpsPatch().record(2, {0xAA, 0xBB}).finish(), 1,
         inside},
        {"run record", source, IpsPatch().run(4, 3, 0x55).finish(), 1, run_inside},
        {"record past the end: gap filled with zero", source,
         IpsPatch().record(20, {1, 2}).finish(), 1, past_end},
        {"run of length 0 past the end grows to its offset", source,
         IpsPatch().run(24, 0, 0x77).finish(), 1, run_past_end},
        {"complete record without terminator", source, IpsPatch().record(2, {0xAA, 0xBB}).bytes, 1,
         inside},
        {"bytes after the terminator ignored", source,
         concat(IpsPatch().record(2, {0xAA, 0xBB}).finish(), bytes_of("junk")), 1, inside},
        {"empty source", {}, IpsPatch().record(3, {9}).finish(), 1, {0, 0, 0, 9}},
        {"empty source, terminator only", {}, IpsPatch().finish(), 1, {}},
        {"IPS32 record", source, IpsPatch::ips32().record(2, {0xAA, 0xBB}).finish(), 1, inside},
        {"IPS32 record above 16 MiB", source, IpsPatch::ips32().record(0x01000000, {7, 8}).finish(),
         1, ips32_above_16mib},
        {"IPS32 complete record without terminator", source,
         IpsPatch::ips32().run(4, 3, 0x55).bytes, 1, run_inside},
        {"only the header", source, bytes_of("PATCH"), 0, {}},
        {"header and half a terminator", source, bytes_of("PATCHEO"), 0, {}},
        {"IPS32 header and an IPS terminator", source, bytes_of("IPS32EOF"), 0, {}},
        {"record without its size", source, concat(bytes_of("PATCH"), {0, 0, 1, 0}), 0, {}},
        {"data past the patch end",
         source,
         concat(bytes_of("PATCH"), {0, 0, 1, 0, 4, 1, 2, 3}),
         0,
         {}},
        {"run without its fill byte",
         source,
         concat(bytes_of("PATCH"), {0, 0, 1, 0, 0, 0, 4}),
         0,
         {}},
        {"not a patch", source, bytes_of(std::string("PATCX\0\0\0EOF", 11)), 0, {}},
    };
    for (const PatchCase &c : cases) check_case(c, ips_apply);
}

TEST(LauncherPatch, IpsOutputIsCapped) {
    const Bytes source = pattern(64, 3);
    Applied at_cap =
        run_patch(source, IpsPatch::ips32().record((uint32_t)kCap - 1, {0x5A}).finish());
    ASSERT_EQ(at_cap.ok, 1);
    EXPECT_EQ(at_cap.size, kCap);
    EXPECT_EQ(at_cap.data.get()[kCap - 1], 0x5A);
    EXPECT_EQ(at_cap.data.get()[kCap - 2], 0);
    EXPECT_TRUE(memcmp(at_cap.data.get(), source.data(), source.size()) == 0);
    EXPECT_LE(at_cap.largest_allocation, kCap);

    struct Case {
        const char *name;
        Bytes patch;
    } refused[] = {
        {"record ending one past the cap", IpsPatch::ips32().record((uint32_t)kCap, {1}).finish()},
        {"run ending one past the cap", IpsPatch::ips32().run((uint32_t)kCap - 2, 3, 1).finish()},
        {"run of length 0 at one past the cap",
         IpsPatch::ips32().run((uint32_t)kCap + 1, 0, 1).bytes},
        {"largest offset", IpsPatch::ips32().record(0xFFFFFFFF, Bytes(0xFFFF, 1)).finish()},
        {"record at the cap after a good one",
         IpsPatch::ips32().record(0, {1}).record(0xFFFFFFF0, {1}).finish()},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        Applied a = run_patch(source, c.patch);
        EXPECT_EQ(a.ok, 0);
        EXPECT_TRUE(a.outs_cleared);
        EXPECT_LE(a.largest_allocation, source.size()); // refused before growing
    }

    // The output starts as a copy of the source, so a source above the cap
    // cannot be patched (its pages are never touched, so they cost nothing).
    void *huge_source = mmap(nullptr, kCap + 1, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(huge_source, MAP_FAILED);
    Applied a =
        apply_raw(rom_patch_apply, (const uint8_t *)huge_source, kCap + 1, IpsPatch().finish());
    munmap(huge_source, kCap + 1);
    EXPECT_EQ(a.ok, 0);
    EXPECT_EQ(a.allocations, 0);
}

// A patch whose header is "BPS1" and the given raw bytes, then a footer with
// a good patch CRC (source and target CRCs of an empty buffer).
Bytes bps_raw(const Bytes &body) {
    Bytes patch = concat(bytes_of("BPS1"), body);
    patch.resize(patch.size() + 12, 0);
    bps_refresh_patch_crc(&patch);
    return patch;
}

// A BPS patch that uses every action: "HEADER" from the source, new bytes,
// a source copy from further on, and a target copy that reads the bytes it
// writes (distance 1 repeats the last byte).
struct BpsExample {
    Bytes source = bytes_of("HEADER-middle-TAIL");
    Bytes target = bytes_of("HEADER+new+TAILLLLL");
    Bytes patch() const {
        return BpsPatch(source.size(), target.size(), "meta data")
            .source_read(6)
            .target_read(bytes_of("+new+"))
            .source_copy(14, 4)
            .target_copy(14, 4)
            .finish(source, target);
    }
};

TEST(LauncherPatch, BpsPatches) {
    const BpsExample example;
    const Bytes &source = example.source;
    const Bytes &target = example.target;
    Bytes good = example.patch();

    Bytes junk_before_footer = good;
    junk_before_footer.insert(junk_before_footer.end() - 12, 0x80);
    bps_refresh_patch_crc(&junk_before_footer);
    Bytes bad_patch_crc = good;
    bad_patch_crc.back() ^= 1;
    Bytes other_source = source;
    other_source[0] = 'h';

    Bytes ab = bytes_of("ab");
    Bytes abbbbb = bytes_of("abbbbb");
    const PatchCase cases[] = {
        {"every action", source, good, 1, target},
        {"source read of the whole source", source,
         BpsPatch(source.size(), source.size()).source_read(source.size()).finish(source, source),
         1, source},
        {"target copy at distance 1 repeats the last byte",
         {},
         BpsPatch(0, 6).target_read(ab).target_copy(1, 4).finish({}, abbbbb),
         1,
         abbbbb},
        {"target copy at distance 2 repeats a pair",
         {},
         BpsPatch(0, 6).target_read(ab).target_copy(0, 4).finish({}, bytes_of("ababab")),
         1,
         bytes_of("ababab")},
        {"empty target", source, BpsPatch(source.size(), 0).finish(source, {}), 1, {}},
        {"other source with its own CRC", other_source, good, 0, {}},
        {"junk between the last action and the footer", source, junk_before_footer, 0, {}},
        {"patch CRC wrong", source, bad_patch_crc, 0, {}},
        {"source-size field differs, source CRC matches",
         source,
         BpsPatch(source.size() + 1, 6)
             .source_read(6)
             .finish(source, Bytes(source.begin(), source.begin() + 6)),
         0,
         {}},
        {"target CRC wrong",
         source,
         BpsPatch(source.size(), 6)
             .source_read(6)
             .finish(crc32_compute(source.data(), source.size()), 0),
         0,
         {}},
        {"actions short of the target size",
         source,
         BpsPatch(source.size(), 8).source_read(6).finish(source, Bytes(8, 0)),
         0,
         {}},
        {"action longer than the target",
         source,
         BpsPatch(source.size(), 4).source_read(6).finish(source, Bytes(4, 0)),
         0,
         {}},
        {"source read past the source",
         {1, 2},
         BpsPatch(2, 4).source_read(4).finish({1, 2}, {1, 2, 0, 0}),
         0,
         {}},
        {"source copy before the source start",
         source,
         BpsPatch(source.size(), 2).source_copy(-1, 2).finish(source, {'H', 'E'}),
         0,
         {}},
        {"source copy past the source end",
         source,
         BpsPatch(source.size(), 4).source_copy(16, 4).finish(source, Bytes(4, 0)),
         0,
         {}},
        {"target copy of a byte not yet written",
         {},
         BpsPatch(0, 2).target_read({5}).target_copy(1, 1).finish({}, {5, 5}),
         0,
         {}},
        {"target copy as the first action",
         {},
         BpsPatch(0, 2).target_copy(0, 2).finish({}, {0, 0}),
         0,
         {}},
        {"target read past the footer",
         {},
         [] {
             Bytes p = BpsPatch(0, 40).finish(0, 0);
             Bytes action;
             bps_put_number(&action, (39u << 2) | 1);
             p.insert(p.end() - 12, action.begin(), action.end());
             bps_refresh_patch_crc(&p);
             return p;
         }(),
         0,
         {}},
        {"metadata running into the footer", {}, bps_raw({0x80, 0x80, 0x90}), 0, {}},
    };

    for (const PatchCase &c : cases) check_case(c, bps_apply);
}

TEST(LauncherPatch, BpsChecksTheSourceBeforeAnything) {
    const BpsExample example;
    Bytes other_source = example.source;
    other_source.back() ^= 0x20;
    Applied a = run_patch(other_source, example.patch());
    EXPECT_EQ(a.ok, 0);
    EXPECT_EQ(a.allocations, 0); // no target was even allocated
}

TEST(LauncherPatch, BpsHugeSizesAndNumbers) {
    Bytes target_at_cap;
    bps_put_number(&target_at_cap, 0);
    bps_put_number(&target_at_cap, kCap);
    bps_put_number(&target_at_cap, 0);
    Bytes target_past_cap;
    bps_put_number(&target_past_cap, 0);
    bps_put_number(&target_past_cap, kCap + 1);
    bps_put_number(&target_past_cap, 0);
    Bytes target_2_to_63;
    bps_put_number(&target_2_to_63, 0);
    bps_put_number(&target_2_to_63, (uint64_t)1 << 63);
    bps_put_number(&target_2_to_63, 0);
    // 2^64 - 1 takes ten bytes; one more in the last byte wraps to 0, which
    // would pass as the empty source's size if the overflow went unseen.
    Bytes overflowing;
    bps_put_number(&overflowing, UINT64_MAX);
    overflowing.back()++;
    Bytes eleven_bytes(11, 0x00);
    eleven_bytes.back() = 0x80;

    struct Case {
        const char *name;
        Bytes body;
        size_t largest_allocation;
    } cases[] = {
        // Allocated at the cap, then refused: no actions before the footer.
        {"target size at the cap", target_at_cap, kCap},
        {"target size one past the cap", target_past_cap, 0},
        {"target size 2^63", target_2_to_63, 0},
        {"source size overflowing 64 bits", concat(overflowing, {0x80, 0x80}), 0},
        {"source size of eleven bytes", concat(eleven_bytes, {0x80, 0x80}), 0},
        {"number running into the footer", Bytes{0x80, 0x00}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Applied a = run_patch({}, bps_raw(c.body));
        EXPECT_EQ(a.ok, 0);
        EXPECT_TRUE(a.outs_cleared);
        EXPECT_EQ(a.largest_allocation, c.largest_allocation);
    }
}

// Valid patches of each format, for the hostile runs.
struct HostileFixture {
    Bytes source = pattern(300, 9);
    Bytes ips = IpsPatch().record(5, {1, 2, 3}).run(290, 20, 0xEE).record(400, {4}).finish();
    Bytes ips32 = IpsPatch::ips32().record(5, {1, 2, 3}).run(0x00012345, 40, 0xEE).finish();
    Bytes bps;
    HostileFixture() {
        Bytes target = source;
        target.resize(320);
        memcpy(target.data() + 300, "twenty bytes of text", 20);
        bps = BpsPatch(300, 320)
                  .source_read(300)
                  .target_read(bytes_of("twenty bytes of text"))
                  .finish(source, target);
    }
};

// The prefixes of an IPS patch that end right after a complete record (or
// its terminator) are whole patches; every other prefix must be refused.
TEST(LauncherPatch, EveryTruncationIsRefusedOrWhole) {
    HostileFixture f;
    struct Case {
        const char *name;
        Bytes patch;
        std::vector<size_t> whole; // prefix lengths that form a valid patch
    } cases[] = {
        // A record followed by fewer bytes than an offset is complete.
        {"IPS", f.ips, {13, 14, 15, 21, 22, 23, 27, 28, 29, 30}},
        {"IPS32", f.ips32, {14, 15, 16, 17, 23, 24, 25, 26, 27}},
        {"BPS", f.bps, {f.bps.size()}},
    };
    for (const Case &c : cases) {
        for (size_t length = 0; length <= c.patch.size(); length++) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(length));
            // A copy of exactly `length` bytes, so that an over-read shows.
            Bytes prefix(c.patch.begin(), c.patch.begin() + (long)length);
            Applied a = run_patch(f.source, prefix);
            bool whole = std::find(c.whole.begin(), c.whole.end(), length) != c.whole.end();
            EXPECT_EQ(a.ok, whole ? 1 : 0);
            if (!a.ok) {
                EXPECT_TRUE(a.outs_cleared);
            }
        }
    }
}

// Every byte of each patch set to each of a few values: whatever the result,
// nothing is read out of bounds (sanitizer build), nothing grows past the
// cap, and a refusal clears the outputs. The BPS patch CRC is refreshed so
// that the damage reaches the actions.
TEST(LauncherPatch, DamagedBytesNeverEscape) {
    HostileFixture f;
    const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
    for (const Bytes *patch : {&f.ips, &f.ips32, &f.bps}) {
        for (size_t at = 0; at < patch->size(); at++) {
            for (uint8_t value : values) {
                Bytes damaged = *patch;
                damaged[at] = value;
                if (patch == &f.bps) bps_refresh_patch_crc(&damaged);
                Applied a = run_patch(f.source, damaged);
                EXPECT_LE(a.largest_allocation, kCap);
                if (!a.ok) {
                    EXPECT_TRUE(a.outs_cleared) << at;
                }
            }
        }
    }
}

// Failing each allocation in turn refuses the patch with the outputs
// cleared; the sanitizer build's leak check shows nothing is left behind.
TEST(LauncherPatch, FailedAllocationsAreRefusals) {
    HostileFixture f;
    Bytes empty_source_growth = IpsPatch().record(5000, {1}).record(9000, {2}).finish();
    struct Case {
        const char *name;
        Bytes source, patch;
    } cases[] = {
        {"IPS", f.source, f.ips},
        {"IPS growing twice from an empty source", {}, empty_source_growth},
        {"IPS32", f.source, f.ips32},
        {"BPS", f.source, f.bps},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Applied whole = run_patch(c.source, c.patch);
        ASSERT_EQ(whole.ok, 1);
        ASSERT_GT(whole.allocations, 0);
        for (int fail = 0; fail < whole.allocations; fail++) {
            Applied a = apply_with(rom_patch_apply, c.source, c.patch, fail);
            EXPECT_EQ(a.ok, 0) << "allocation " << fail;
            EXPECT_TRUE(a.outs_cleared);
        }
    }
}

TEST(LauncherPatch, MissingArgumentsAreRefused) {
    HostileFixture f;
    uint8_t *out = nullptr;
    size_t size = 0;
    for (ApplyFunction *function : {rom_patch_apply, ips_apply}) {
        EXPECT_EQ(
            function(f.source.data(), f.source.size(), f.ips.data(), f.ips.size(), nullptr, &size),
            0);
        EXPECT_EQ(
            function(f.source.data(), f.source.size(), f.ips.data(), f.ips.size(), &out, nullptr),
            0);
        EXPECT_EQ(function(nullptr, 4, f.ips.data(), f.ips.size(), &out, &size), 0);
        EXPECT_EQ(function(f.source.data(), f.source.size(), nullptr, 8, &out, &size), 0);
    }
    EXPECT_EQ(bps_apply(nullptr, 300, f.bps.data(), f.bps.size(), &out, &size), 0);
    EXPECT_EQ(bps_apply(f.source.data(), 300, f.bps.data(), f.bps.size(), nullptr, &size), 0);
    EXPECT_EQ(bps_apply(f.source.data(), 300, f.bps.data(), 18, &out, &size), 0);
    EXPECT_EQ(out, nullptr);
}

} // namespace
