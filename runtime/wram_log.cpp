// Least form of the work-RAM write logs: see wram_log.h.
#include "runtime/wram_log.h"

bool g_wlog_active;
int g_wlog_addr_enabled = -1;

int wlog_scope_available(void) {
    return 0;
}

void wlog_scope_enter(const char *tag) {
    (void)tag;
}

void wlog_scope_exit(void) {
    g_wlog_active = false;
}

void wlog_addr_lazy(void) {
    g_wlog_addr_enabled = 0;
}

void wlog_scope_note_write(uint8_t, uint16_t, uint16_t, int) {}

void wlog_addr_note_cpu_write(uint8_t, uint16_t, uint16_t, int) {}

int wlog_addr_note_direct(uint32_t offset, uint8_t value, const char *via) {
    (void)value;
    (void)via;
    return offset >= 0x10000 ? 1 : 0;
}
