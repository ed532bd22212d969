// The save/load stream: field helpers round-trip in little-endian order, and
// a short stream fails and stays failed.
#include "runtime/state_stream.h"

#include <gtest/gtest.h>

namespace {

struct Fields {
    uint8_t a;
    uint16_t b;
    uint32_t c;
    uint64_t d;
    double e;
};

// One routine serves both directions: it makes the same calls in the same order, so a written
// stream reads back field for field, and the layout is 1+2+3+4+8+8 = 26 bytes.
void stream_fields(RtlStateStream *s, Fields *f) {
    rtl_stream_u8(s, &f->a);
    rtl_stream_u16(s, &f->b);
    rtl_stream_zeros(s, 3);
    rtl_stream_u32(s, &f->c);
    rtl_stream_u64(s, &f->d);
    rtl_stream_f64(s, &f->e);
}

TEST(StateStream, FieldsRoundTripLittleEndian) {
    Fields in = {0x11, 0x2233, 0x44556677u, 0x8899AABBCCDDEEFFull, 1.5};
    uint8_t buf[64];
    RtlStateStream s;
    // A null buffer of size zero in write mode still counts the position without failing, so a
    // first pass can size a save.
    RtlStateStreamInitMemory(&s, nullptr, 0, true);
    stream_fields(&s, &in);
    EXPECT_EQ(s.position, 1u + 2 + 3 + 4 + 8 + 8);
    EXPECT_FALSE(s.failed);

    RtlStateStreamInitMemory(&s, buf, sizeof(buf), true);
    stream_fields(&s, &in);
    // Each field goes low byte first: a, then 0x2233 as 33 22, three zeros, 0x44556677 as 77 66 55
    // 44, then d's lowest byte 0xFF.
    const uint8_t expect_head[] = {0x11, 0x33, 0x22, 0, 0, 0, 0x77, 0x66, 0x55, 0x44, 0xFF};
    EXPECT_EQ(0, memcmp(buf, expect_head, sizeof(expect_head)));

    Fields out = {};
    // Reading exactly the 26 bytes written leaves nothing over.
    RtlStateStreamInitMemory(&s, buf, 26, false);
    stream_fields(&s, &out);
    EXPECT_FALSE(s.failed);
    EXPECT_EQ(out.a, in.a);
    EXPECT_EQ(out.b, in.b);
    EXPECT_EQ(out.c, in.c);
    EXPECT_EQ(out.d, in.d);
    EXPECT_EQ(out.e, in.e);
    EXPECT_EQ(RtlStateBytesRemaining(&s), 0);
}

TEST(StateStream, ShortStreamFailsAndLeavesValues) {
    uint8_t buf[3] = {1, 2, 3};
    RtlStateStream s;
    RtlStateStreamInitMemory(&s, buf, sizeof(buf), false);
    uint32_t v = 0xDEADBEEF;
    // Four bytes asked of three fails the stream and leaves the target unchanged; once failed,
    // remaining reports -1.
    rtl_stream_u32(&s, &v);
    EXPECT_TRUE(s.failed);
    EXPECT_EQ(v, 0xDEADBEEFu);
    uint8_t b = 9;
    rtl_stream_u8(&s, &b); // stays failed even though one byte would fit
    EXPECT_EQ(b, 9);
    EXPECT_EQ(RtlStateBytesRemaining(&s), -1);
}

TEST(StateStream, PeekDoesNotMove) {
    uint8_t buf[4] = {10, 20, 30, 40};
    RtlStateStream s;
    RtlStateStreamInitMemory(&s, buf, sizeof(buf), false);
    uint8_t got[2];
    ASSERT_TRUE(s.peek(&s, 2, got, 2));
    EXPECT_EQ(got[0], 30);
    // Offset 3 plus 2 bytes runs past the 4-byte buffer, so the peek fails; neither peek moved the
    // position, so the next read gets 10.
    EXPECT_FALSE(s.peek(&s, 3, got, 2));
    uint8_t first = 0;
    rtl_stream_u8(&s, &first);
    EXPECT_EQ(first, 10);
}

TEST(StateStream, FileBackendRoundTrip) {
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    RtlStateStream s;
    RtlStateStreamInitFile(&s, f, true);
    uint16_t v = 0xBEEF;
    rtl_stream_u16(&s, &v);
    ASSERT_FALSE(s.failed);
    // The write left the file at its end; rewinding lets the reader see both bytes, and the second
    // u16 read finds none.
    rewind(f);
    RtlStateStreamInitFile(&s, f, false);
    EXPECT_EQ(RtlStateBytesRemaining(&s), 2);
    uint16_t back = 0;
    rtl_stream_u16(&s, &back);
    EXPECT_EQ(back, 0xBEEF);
    rtl_stream_u16(&s, &back);
    EXPECT_TRUE(s.failed);
    fclose(f);
}

} // namespace
