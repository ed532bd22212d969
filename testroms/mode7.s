; mode7: a Mode 7 plane turned by 30 degrees about the centre of the screen.
;
; Characters (high bytes of VRAM words 0-255): tiles 0-3 filled with colours
; 1-4, each with a white (colour 5) top row and left column. Map (low bytes
; of VRAM words 0-16383, 128x128): tile ((x ^ y) & 1) | ((((x >> 3) ^ (y >> 3)) & 1)
; << 1), written one row per DMA from four row patterns. Matrix: A = D =
; $00DE (cos 30 x 256), B = $0080, C = $FF80 (-sin); centre (128, 112).
.include "snes.inc"

LOROM_HEADER "MODE7 TEST", $20, $05, $00

.segment "CODE"
reset:
    SNES_INIT
    stz DMAP0               ; mode 0: one register
    lda #.bankbyte(chars)
    sta A1B0
    lda #$80
    sta VMAIN               ; step after the high byte: characters
    ldx #$0000
    stx VMADDL
    lda #<VMDATAH
    sta BBAD0
    DMA0_START chars, chars_end - chars
    stz VMAIN               ; step after the low byte: the map
    ldx #$0000
    stx VMADDL
    lda #<VMDATAL
    sta BBAD0
    ldy #$0000
map_row:
    tya                     ; pattern = (y & 1) | ((y >> 3) & 1) << 1
    and #$01
    sta $00
    tya
    lsr
    lsr
    and #$02
    ora $00
    rep #$20
    .a16
    and #$0003
    xba                     ; x 256
    lsr                     ; x 128
    clc
    adc #.loword(rows)
    sta A1T0L
    sep #$20
    .a8
    ldx #128
    stx DAS0L
    lda #$01
    sta MDMAEN
    iny
    cpy #128
    bne map_row
    stz CGADD
    lda #<CGDATA
    sta BBAD0
    DMA0_START palette, palette_end - palette
    lda #$07
    sta BGMODE
    stz M7SEL               ; no flips, the plane repeats
    lda #$DE
    sta M7A
    stz M7A
    lda #$80
    sta M7B
    stz M7B
    lda #$80
    sta M7C
    lda #$FF
    sta M7C
    lda #$DE
    sta M7D
    stz M7D
    lda #128
    sta M7X
    stz M7X
    lda #112
    sta M7Y
    stz M7Y
    stz BG1HOFS
    stz BG1HOFS
    stz BG1VOFS
    stz BG1VOFS
    lda #$01
    sta TM
    lda #$0F
    sta INIDISP
forever:
    wai
    bra forever

chars:
.repeat 4, t
.repeat 8, r
.repeat 8, c
.if r = 0 || c = 0
    .byte 5
.else
    .byte t + 1
.endif
.endrepeat
.endrepeat
.endrepeat
chars_end:

rows:
.repeat 4, p
.repeat 128, column
    .byte ((column & 1) ^ (p & 1)) | ((((column >> 3) & 1) ^ (p >> 1)) << 1)
.endrepeat
.endrepeat

palette:
    .word $0000, $001F, $03E0, $7C00, $03FF, $7FFF
palette_end:

SNES_VECTORS reset
