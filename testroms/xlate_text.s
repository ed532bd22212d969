; xlate_text: a game's text in the places the translation layer patches:
; kept in ROM and read through the cartridge mapping, copied into work RAM,
; and written into VRAM through the data ports and by DMA. Text bytes are
; letter codes (A = $01 ... Z = $1A, space = $00). The screen stays in
; forced blank.
;
; ROM $0010 ($00:8010): "HELLO" (08 05 0C 0C 0F), copied by every NMI
; handler run through the mapping to $7E:0200.
; At reset, and again in the NMI handler after the test sets $7E:0030 to a
; non-zero value:
;   $7E:0100-$0104: "WORLD" (17 0F 12 0C 04)
;   VRAM byte $2000 (word $1000) on: "START " (13 14 01 12 14 00), through
;   $2118/$2119
;   VRAM byte $4000 (word $2000) on: "PAUSED" (10 01 15 13 05 04), by DMA
;
; Work RAM:
;   $7E:0010  NMI handler runs (16-bit)
;   $7E:0030  rewrite request, cleared by the handler once done
;   $7E:0031  rewrites done on request
;   $7E:0200  the ROM text as the last NMI handler run read it (5 bytes)
.include "snes.inc"

LOROM_HEADER "XLATE TEXT TEST", $20, $05, $00

ROM_TEXT_LENGTH = 5
RAM_TEXT_LENGTH = 5
VRAM_TEXT_LENGTH = 6

.segment "CODE"
    .res $10, $00
rom_text:                   ; ROM offset $0010
    .byte $08, $05, $0C, $0C, $0F
ram_text:
    .byte $17, $0F, $12, $0C, $04
port_text:
    .byte $13, $14, $01, $12, $14, $00
dma_text:
    .byte $10, $01, $15, $13, $05, $04

reset:
    SNES_INIT
    jsr write_texts
    NMI_ON_AND_IDLE

; The work-RAM text and both VRAM texts. A 8-bit, X/Y 16-bit.
write_texts:
    .a8
    .i16
    ldx #$0000
:   lda ram_text, x
    sta $0100, x
    inx
    cpx #RAM_TEXT_LENGTH
    bne :-
    lda #$80
    sta VMAIN               ; step after the high byte
    ldx #$1000
    stx VMADDL
    ldx #$0000
:   lda port_text, x
    sta VMDATAL
    lda port_text + 1, x
    sta VMDATAH
    inx
    inx
    cpx #VRAM_TEXT_LENGTH
    bne :-
    DMA0_TO_VRAM
    lda #.bankbyte(dma_text)
    sta A1B0
    VRAM_DMA $2000, dma_text, VRAM_TEXT_LENGTH
    rts

; The main code only waits in WAI, so the handler keeps no registers.
nmi:
    rep #$20
    .a16
    inc $10
    sep #$20
    .a8
    rep #$10
    lda RDNMI               ; acknowledge
    ldx #$0000
:   lda rom_text, x
    sta $0200, x
    inx
    cpx #ROM_TEXT_LENGTH
    bne :-
    lda $30
    beq :+
    jsr write_texts
    stz $30
    inc $31
:   rti

SNES_VECTORS reset, nmi
