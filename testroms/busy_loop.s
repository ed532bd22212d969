; busy_loop: a main loop that never waits, for measuring whole frames with
; the CPU busy all the time: it copies 256 bytes of work RAM one byte at a
; time, over and over, counting rounds; the NMI handler counts frames.
;
; Work RAM:
;   $7E:0010  frames (NMI handler runs, 16-bit)
;   $7E:0012  copy rounds (16-bit)
;   $7E:0100-$01FF copied to $7E:0200-$02FF
.include "snes.inc"

LOROM_HEADER "BUSY LOOP TEST", $20, $05, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    lda #$80
    sta NMITIMEN
    cli
round:
    ldx #$0000
copy:
    lda $0100, x
    inc a
    sta $0200, x
    inx
    cpx #$0100
    bne copy
    rep #$20
    .a16
    inc $12
    sep #$20
    .a8
    bra round

nmi:
    NMI_COUNTING_HANDLER $10

SNES_VECTORS reset, nmi
