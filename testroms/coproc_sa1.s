; coproc_sa1: an SA-1 board (cartridge kind 7: coprocessor nibble 3) with
; 128 KiB of ROM and 8 KiB of BW-RAM. The 65816 side points the SA-1's
; reset vector (CRV) at the SA-1 program below and keeps the SA-1 held in
; reset (CCNT bit 5), opens BW-RAM (SBWE) and I-RAM (SIWP) for writing,
; writes and reads back I-RAM and BW-RAM, then counts frames in its NMI
; handler. The SA-1 program, once released, marks I-RAM and idles.
;
; Work RAM:
;   $7E:0020       $A5 once the chip talk is done
;   $7E:0030       NMI handler runs (16-bit)
;   $7E:0040-0043  I-RAM $3000-$3003 read back after writing 1, 2, 3, 4
;   $7E:0044       BW-RAM $6000 (block 0) read back after writing $C3
.include "snes.inc"

COPROCESSOR_HEADER "COPROC SA1 TEST", $23, $3, $5, $07, $03, $00, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    lda #<sa1_reset
    sta CRVL
    lda #>sa1_reset
    sta CRVH
    lda #$20
    sta CCNT                ; SA-1 held in reset
    stz BMAPS
    lda #$80
    sta SBWE
    lda #$FF
    sta SIWP
    ldx #$0000
fill_iram:
    txa
    inc a
    sta $3000, x
    inx
    cpx #4
    bne fill_iram
    ldx #$0000
read_iram:
    lda $3000, x
    sta $40, x
    inx
    cpx #4
    bne read_iram
    lda #$C3
    sta $6000
    lda $6000
    sta $44
    MARK_DONE_AND_IDLE

nmi:
    NMI_COUNTING_HANDLER $30

; The SA-1's own program: native mode, a marker in I-RAM, then idle.
sa1_reset:
    sei
    clc
    xce
    sep #$20
    lda #$5A
    sta $3010
sa1_idle:
    bra sa1_idle

SNES_VECTORS reset, nmi
