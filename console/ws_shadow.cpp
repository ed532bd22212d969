// World-tile shadow, least form: no layer can be activated yet, so a VRAM
// write has nothing to teach, no layer is active and lookups answer the
// VRAM entry.
#include "console/ws_shadow.h"

void WsShadowOnVramWrite(uint16_t vram_word_address, uint16_t value) {
    (void)vram_word_address;
    (void)value;
}

int WsShadowLayerActive(int layer) {
    (void)layer;
    return 0;
}

uint16_t WsShadowTile(int layer, int x, int y, int bg_column, uint16_t vram_address,
                      uint16_t entry) {
    (void)layer;
    (void)x;
    (void)y;
    (void)bg_column;
    (void)vram_address;
    return entry;
}

int32_t WsShadowWorldX(int layer) {
    (void)layer;
    return 0;
}

int32_t WsShadowPresentWorldY(int layer) {
    (void)layer;
    return 0;
}

int32_t WsShadowScrollY(int layer) {
    (void)layer;
    return 0;
}
