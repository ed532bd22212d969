// The GSU job log: one ring of the last 4,096 jobs for the whole process,
// shared by every GSU (the state dump reads it). A job's start appends a
// record at total & $FFF and makes its GSU the log's owner; only the owner
// closes the newest record, and a destroyed GSU stops being the owner, so a
// later GSU that happens to get the same address cannot close a record it
// never opened.
#include "coprocessors/superfx.h"

static SuperFxJobRecord s_records[kSuperFxJobRing];
static uint32_t s_total;
static const SuperFx *s_owner;

void superfx_job_append(SuperFx *gsu) {
    SuperFxJobRecord *record = &s_records[s_total & (kSuperFxJobRing - 1)];
    record->startMaster = gsu->lastSync;
    record->stopMaster = 0;
    record->startPc = (uint32_t)gsu->pbr << 16 | gsu->r[15];
    s_total++;
    s_owner = gsu;
}

// The job stopped where the GSU's clock stands: the last sync, less what
// it still owed.
void superfx_job_close(const SuperFx *gsu) {
    if (!gsu || gsu != s_owner || s_total == 0) return;
    SuperFxJobRecord *record = &s_records[(s_total - 1) & (kSuperFxJobRing - 1)];
    if (record->stopMaster != 0) return;
    int64_t owed = gsu->owed > 0 ? gsu->owed : 0;
    record->stopMaster = gsu->lastSync - (uint64_t)owed;
}

void superfx_job_disown(const SuperFx *gsu) {
    if (gsu && gsu == s_owner) s_owner = nullptr;
}

int superfx_job_log(SuperFxJobRecord *out, int max_count) {
    if (!out || max_count <= 0) return 0;
    uint32_t count = s_total < (uint32_t)kSuperFxJobRing ? s_total : (uint32_t)kSuperFxJobRing;
    if (count > (uint32_t)max_count) count = (uint32_t)max_count;
    uint32_t first = s_total - count;
    for (uint32_t i = 0; i < count; i++) {
        out[i] = s_records[(first + i) & (kSuperFxJobRing - 1)];
    }
    return (int)count;
}
