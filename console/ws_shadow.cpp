// World-tile shadow, least form: no layer can be activated yet, so a VRAM
// write has nothing to teach and no layer is active.
#include "console/ws_shadow.h"

void WsShadowOnVramWrite(uint16_t vram_word_address, uint16_t value) {
    (void)vram_word_address;
    (void)value;
}

int WsShadowLayerActive(int layer) {
    (void)layer;
    return 0;
}
