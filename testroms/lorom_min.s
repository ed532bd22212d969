; lorom_min: the smallest LoROM cartridge. 32 KiB ROM with 8 KiB of battery
; RAM; after the standard init it writes a marker into battery RAM and waits.
.include "snes.inc"

LOROM_HEADER "LOROM MIN TEST", $20, $05, $03

.segment "CODE"
reset:
    SNES_INIT
    lda #$A5
    sta f:$700000           ; first byte of battery RAM
forever:
    wai
    bra forever

SNES_VECTORS reset
