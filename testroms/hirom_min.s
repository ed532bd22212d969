; hirom_min: the smallest HiROM cartridge. 64 KiB ROM without battery RAM;
; after the standard init it reads a marker from bank $C0 and waits.
.include "snes.inc"

HIROM_HEADER "HIROM MIN TEST", $21, $06, $00

.segment "DATA_LOW"
marker:
    .byte "HIROM LOW HALF"

.segment "CODE"
reset:
    SNES_INIT
    lda f:marker
forever:
    wai
    bra forever

SNES_VECTORS reset
