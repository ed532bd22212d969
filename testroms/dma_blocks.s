; dma_blocks: a data source for the DMA tests and a program that moves it.
;
; $00:8000-$80FF holds the ramp: byte i is (i + 1) & $FF, at a fixed place
; that the tests read through the bus. After the standard init (which itself
; clears VRAM, CGRAM and OAM by DMA) the program
;   - moves ramp[0..31] into VRAM from word $1000 (mode 1: $2118/$2119) and
;     ramp[0..15] into work RAM at $7E:2000 through $2180, both in one start
;     (channels 1 and 2);
;   - copies $7E:2000-$200F back out of $2180 into $7E:3000 (B to A,
;     channel 3);
;   - writes $5A to $7E:0000 and waits.
.include "snes.inc"

LOROM_HEADER "DMA BLOCKS TEST", $20, $05, $00

.segment "CODE"
ramp:
.repeat 256, i
    .byte (i + 1) & $FF
.endrepeat
.assert ramp = $8000, lderror, "the ramp must start at $00:8000"

reset:
    SNES_INIT
    lda #$80
    sta VMAIN               ; VRAM address steps after the high byte
    ldx #$1000
    stx VMADDL
    lda #$01                ; mode 1: $2118, $2119
    sta DMAP1
    lda #<VMDATAL
    sta BBAD1
    ldx #.loword(ramp)
    stx A1T1L
    lda #.bankbyte(ramp)
    sta A1B1
    ldx #32
    stx DAS1L
    ldx #$2000
    stx WMADDL              ; $2181/$2182
    stz WMADDH              ; bank $7E
    stz DMAP2               ; mode 0: $2180 only
    lda #<WMDATA
    sta BBAD2
    ldx #.loword(ramp)
    stx A1T2L
    lda #.bankbyte(ramp)
    sta A1B2
    ldx #16
    stx DAS2L
    lda #$06                ; channels 1 and 2
    sta MDMAEN
    ldx #$2000
    stx WMADDL
    lda #$80                ; B to A, mode 0
    sta DMAP3
    lda #<WMDATA
    sta BBAD3
    ldx #$3000
    stx A1T3L
    lda #$7E
    sta A1B3
    ldx #16
    stx DAS3L
    lda #$08                ; channel 3
    sta MDMAEN
    lda #$5A
    sta f:$7E0000           ; done
forever:
    wai
    bra forever

SNES_VECTORS reset
