// Snapshots and rollback buffers of the running machine (see state_bytes.h).
#include "support/state_bytes.h"

#include "runtime/rollback.h"
#include "runtime/state_snapshot.h"

#include <gtest/gtest.h>

std::vector<uint8_t> state_snapshot_bytes(void) {
    // A null, zero-size call gives the snapshot's size; the real save is then expected to write
    // exactly that many bytes.
    size_t size = RtlSaveSnapshotToMemory(nullptr, 0);
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(RtlSaveSnapshotToMemory(bytes.data(), bytes.size()), size);
    return bytes;
}

std::vector<uint8_t> state_rollback_bytes(void) {
    std::vector<uint8_t> bytes(RtlRollbackSnapshotBound());
    size_t size = RtlRollbackSaveToMemory(bytes.data(), bytes.size());
    // The buffer starts at the bound and is cut to the bytes written; a result not larger than the
    // trailer counts as a failed save.
    EXPECT_GT(size, (size_t)kRtlRollbackTrailerBytes);
    bytes.resize(size);
    return bytes;
}
