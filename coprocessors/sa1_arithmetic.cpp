// The SA-1's arithmetic unit, started by the SA-1's write of MB's high byte
// ($2254): a signed multiplication, a signed-by-unsigned division or a
// cumulative sum of products, chosen by MCNT (the sum takes precedence over
// the division). MA and MB are 16-bit, MR holds 40 bits.
//
// Points the operations turn on:
// - the division's remainder is made non-negative before the quotient is
//   taken (C++'s % keeps the dividend's sign), so -7 / 2 gives remainder 1
//   and quotient -4;
// - a product's MR is its 32-bit pattern: byte 4 reads 0 even for a
//   negative product;
// - the sum's overflow is tested on the unsigned 64-bit sum, so adding a
//   negative product to 0 overflows.
#include "coprocessors/sa1_internal.h"

namespace {

const uint64_t kMrMask = 0xFFFFFFFFFFull; // 40 bits

int32_t signed_product(const Sa1Registers &r) {
    return (int32_t)(int16_t)r.ma * (int32_t)(int16_t)r.mb;
}

void cumulative_sum(Sa1Registers &r) {
    uint64_t sum = r.mr + (uint64_t)(int64_t)signed_product(r);
    r.overflow = sum > kMrMask;
    r.mr = sum & kMrMask;
    r.mb = 0;
}

void divide(Sa1Registers &r) {
    if (r.mb == 0) {
        r.mr = 0;
    } else {
        int32_t dividend = (int16_t)r.ma;
        int32_t divisor = r.mb;
        int32_t remainder = dividend % divisor;
        if (remainder < 0) remainder += divisor;
        int32_t quotient = (dividend - remainder) / divisor;
        r.mr = (uint64_t)(uint32_t)remainder << 16 | (uint16_t)quotient;
    }
    r.ma = 0;
    r.mb = 0;
}

void multiply(Sa1Registers &r) {
    r.mr = (uint32_t)signed_product(r);
    r.mb = 0;
}

} // namespace

void sa1_arithmetic_start(Sa1 *sa1) {
    Sa1Registers &r = sa1->reg;
    if (r.mathCumulative) {
        cumulative_sum(r);
    } else if (r.mathDivide) {
        divide(r);
    } else {
        multiply(r);
    }
}
