; run_bank_c0: a HiROM cartridge whose code runs from bank $C0, where this
; game's own code lies: after the register init it jumps to $C0, stores the
; marker $C0 at $0010 and waits for interrupts there.
.include "snes.inc"

HIROM_HEADER "RUN BANK C0 TEST", $21, $06, $00

.segment "DATA_LOW"
    .a8
in_bank_c0:
    lda #$C0
    sta $10
forever:
    wai
    bra forever

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    jml in_bank_c0

SNES_VECTORS reset
