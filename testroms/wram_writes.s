; wram_writes: the writes the work-RAM address log is tested with, made once
; after the register init: the bytes $11 at $7E:0150, $22 at $00:0150 and
; $33 at $7F:0150, $44 through the $2180 port at $7E:0160, then the word
; $12AB at $7E:0FFF (its high byte lands at offset $1000). Then it waits.
.include "snes.inc"

LOROM_HEADER "WRAM WRITES TEST", $20, $05, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS     ; A 8-bit, X/Y 16-bit, data bank $00
    lda #$11
    sta f:$7E0150
    lda #$22
    sta a:$0150
    lda #$33
    sta f:$7F0150
    ldx #$0160
    stx WMADDL
    stz WMADDH
    lda #$44
    sta WMDATA
    rep #$20
    .a16
    lda #$12AB
    sta f:$7E0FFF
    sep #$20
    .a8
forever:
    wai
    bra forever

SNES_VECTORS reset
