// Least form of the work-RAM write log.
#include "runtime/wram_write_log.h"

int wlog_addr_note_direct(uint32_t offset, uint8_t, const char *) {
    return offset >= 0x10000;
}
