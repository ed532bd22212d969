; legacy_modes: the picture modes only the per-pixel renderer draws. First
; mode 5 with interlace, then, from the eighth NMI on, mode 4 with
; offset-per-tile.
;
; Mode 5 (hires, interlace): BG1 (4bpp, map $0000, characters $2000) is a
; checkerboard of 16-pixel-wide tiles 1|2 in palettes 0 and 1; tile pixels
; are 1 + (column & 1) + 2 x (row & 1), plus 4 in tile 2, so the main
; screen (odd picture columns) and the sub screen (even ones) differ, and
; so do the two fields (even or odd picture rows). BG2 (2bpp, map $0400,
; characters $3000) is a band of diagonal stripes in map rows 12-13 with the
; priority bit. In the right half (colour window 1, x 128-255) the sub
; screen's BG1 is added to the main screen's.
;
; Mode 4 (offset-per-tile): BG1 (8bpp, map $0800, characters $4000) shows
; tile (column + row) & 7, whose pixel is 1 + 16 x tile + 2 x row + column
; / 4; its horizontal scroll is 3. BG3's map ($1000) row 0 holds one entry
; per column: none, vertical for BG1 (bit 15), horizontal for BG1, vertical
; for BG2 only, repeating. BG2 keeps its band.
;
; Palette: colour i = (5i, 3i + 8, 11i + 16) & 31 as red, green, blue.
;
; Work RAM: $7E:0010 NMI handler runs (16-bit).
.include "snes.inc"

LOROM_HEADER "LEGACY MODES TEST", $20, $05, $00

NMI_COUNT = $10

; Tile `number` of `bpp` planes, its pixels by `kind`: the rows' plane
; pairs 0-1, then 2-3, 4-5 and 6-7.
KIND_HIRES = 0              ; 1 + (column & 1) + 2 x (row & 1), plus 4 in tile 2
KIND_BAND = 1               ; ((row + column) / 2) & 3, XOR 1 in tile 2
KIND_8BPP = 2               ; 1 + 16 x tile + 2 x row + column / 4
.macro TILE kind, number, bpp
.repeat (bpp) / 2, pair
.repeat 8, line
.repeat 2, half
    plane_byte .set 0
.repeat 8, col
.if kind = KIND_HIRES
    pixel .set 1 + (col & 1) + (line & 1) * 2 + (number - 1) * 4
.elseif kind = KIND_BAND
    pixel .set (((line + col) >> 1) & 3) .bitxor (number - 1)
.else
    pixel .set 1 + 16 * number + 2 * line + col / 4
.endif
    plane_byte .set plane_byte | ((pixel >> (pair * 2 + half)) & 1) << (7 - col)
.endrepeat
    .byte plane_byte
.endrepeat
.endrepeat
.endrepeat
.endmacro

.segment "CODE"
reset:
    SNES_INIT
    lda #$80
    sta VMAIN               ; step after the high byte
    DMA0_TO_VRAM
    lda #.bankbyte(hires_tiles)
    sta A1B0
    VRAM_DMA $2000, hires_tiles, hires_tiles_end - hires_tiles
    VRAM_DMA $3000, band_tiles, band_tiles_end - band_tiles
    VRAM_DMA $4000, tiles8, tiles8_end - tiles8
    VRAM_DMA $0000, hires_map, hires_map_end - hires_map
    VRAM_DMA $0400 + 12 * 32, band_map, band_map_end - band_map
    VRAM_DMA $0800, map8, map8_end - map8
    VRAM_DMA $1000, offsets, offsets_end - offsets
    CGRAM_DMA palette, palette_end - palette

    lda #$05
    sta BGMODE
    stz BG1SC
    lda #$04
    sta BG2SC
    lda #$32
    sta BG12NBA
    lda #$01
    sta SETINI              ; interlace
    lda #$03
    sta TM
    lda #$01
    sta TS
    lda #128
    sta WH0
    lda #255
    sta WH1
    lda #$20
    sta WOBJSEL             ; colour window = window 1
    lda #$12
    sta CGWSEL              ; math inside the colour window, sub screen operand
    lda #$01
    sta CGADSUB             ; add to BG1
    lda #$0F
    sta INIDISP
    lda #$80
    sta NMITIMEN

wait_for_mode4:
    wai
    lda NMI_COUNT
    cmp #8
    bcc wait_for_mode4

    lda #$04
    sta BGMODE
    lda #$08
    sta BG1SC
    lda #$34
    sta BG12NBA
    lda #$10
    sta BG3SC
    stz SETINI
    stz CGWSEL
    stz CGADSUB
    stz TS
    stz WOBJSEL
    lda #3
    sta BG1HOFS
    stz BG1HOFS
forever:
    wai
    bra forever

nmi:
    NMI_COUNTING_HANDLER NMI_COUNT

hires_tiles:
    .res 32, $00            ; tile 0: empty
    TILE KIND_HIRES, 1, 4
    TILE KIND_HIRES, 2, 4
hires_tiles_end:

band_tiles:
    .res 16, $00
    TILE KIND_BAND, 1, 2
    TILE KIND_BAND, 2, 2
band_tiles_end:

tiles8:
.repeat 8, number
    TILE KIND_8BPP, number, 8
.endrepeat
tiles8_end:

hires_map:
.repeat 32, row
.repeat 32, column
    .word 1 | (((column + row) & 1) << 10)
.endrepeat
.endrepeat
hires_map_end:

band_map:
.repeat 64
    .word $2000 | (4 << 10) | 1
.endrepeat
band_map_end:

map8:
.repeat 32, row
.repeat 32, column
    .word (column + row) & 7
.endrepeat
.endrepeat
map8_end:

offsets:
.repeat 32, column
.if column & 3 = 0
    .word 0
.elseif column & 3 = 1
    .word $8000 | $2000 | ((column * 5) & $3FF)
.elseif column & 3 = 2
    .word $2000 | ((column * 12) & $3F8)
.else
    .word $8000 | $4000 | (column * 2)
.endif
.endrepeat
offsets_end:

palette:
.repeat 256, i
    .word ((i * 5) & 31) | (((i * 3 + 8) & 31) << 5) | (((i * 11 + 16) & 31) << 10)
.endrepeat
palette_end:

SNES_VECTORS reset, nmi
