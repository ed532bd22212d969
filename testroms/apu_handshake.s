; apu_handshake: the main CPU talks to the sound unit without end. Once the
; boot ROM is ready it starts a transfer to audio RAM $0200 and then sends
; byte after byte, each with its index on port 0, waiting for the boot ROM's
; echo of the index before the next, with a pause between bytes. A main CPU and a sound CPU that fall
; out of step stall the count.
;
; Work RAM:
;   $7E:0010  next index (8-bit)
;   $7E:0012  bytes the boot ROM acknowledged (16-bit)
.include "snes.inc"

LOROM_HEADER "APU HANDSHAKE TEST", $20, $05, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
wait_ready:
    lda APUIO0
    cmp #$AA
    bne wait_ready
    lda APUIO1
    cmp #$BB
    bne wait_ready

    stz APUIO2              ; destination $0200
    lda #$02
    sta APUIO3
    lda #$01
    sta APUIO1
    lda #$CC
    sta APUIO0
wait_cc:
    cmp APUIO0
    bne wait_cc

send:
    ldx #$0100              ; a pause, so the transfer stays far below $FFFF
pause:
    dex
    bne pause
    lda $10
    eor #$A5
    sta APUIO1
    lda $10
    sta APUIO0
wait_echo:
    cmp APUIO0
    bne wait_echo
    inc $10
    rep #$20
    .a16
    inc $12
    sep #$20
    .a8
    bra send

SNES_VECTORS reset
