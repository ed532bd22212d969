; widescreen: a scrolled Mode 1 scene for pictures wider than 256 columns.
;
; BG1 (4bpp, scrolled 37/11): opaque diagonal stripes in two palettes, each
; tile with a marker on its left edge so that a mirrored column reads the
; other way. BG2 (4bpp, scrolled 5/200, priority tiles): stone pillars every
; fourth tile column with a shadow on their right, blocks between them on
; every sixth row. BG3 (2bpp, priority, BGMODE bit 3): a HUD on tile row 0
; (a framed block in columns 0-7, a yellow block in columns 24-31) and grass
; on tile rows 20-27. Sprites (priority 3): four HUD arrows on lines 8-15
; (x 8, 24, 200, 232), eight arrows down the picture, one at 9-bit x 500
; (column -12) and one at 9-bit x 300 (column 300, off a 256-column
; picture). A colour window from column 100 to 155 subtracts (8, 8, 8) from
; BG1 and BG2 and halves the result.
;
; Everything is set up once behind forced blank; the picture stays the same
; from the first displayed frame on.
.include "snes.inc"

LOROM_HEADER "WIDESCREEN TEST", $20, $05, $00

; VRAM word addresses.
BG_CHARS    = $0000             ; BG1 and BG2, 4bpp
BG3_CHARS   = $2000             ; 2bpp
OBJ_CHARS   = $4000
BG1_MAP     = $6000
BG2_MAP     = $6400
BG3_MAP     = $6800

PRIORITY    = $2000

; ---------------------------------------------------------------- tiles
; PIXEL kind, x, y sets `pix` to the colour of pixel (x, y) of a tile kind.
.macro PIXEL kind, xx, yy
    .if kind = 0                ; empty
        pix .set 0
    .elseif kind <= 4           ; BG1 stripes, marker on the left edge
        .if xx = 0 && yy < 4
            pix .set 9
        .else
            pix .set 1 + (((xx + yy) >> 2) & 1) + 2 * (kind - 1)
        .endif
    .elseif kind = 5            ; BG2 pillar, shadow on the right
        .if xx >= 1 && xx <= 5
            pix .set 1 + xx
        .elseif xx = 6
            pix .set 7
        .else
            pix .set 0
        .endif
    .elseif kind = 6            ; BG2 block
        .if xx = 0 || yy = 0 || xx = 7 || yy = 7
            pix .set 8
        .else
            pix .set 9 + ((xx + yy) & 1)
        .endif
    .elseif kind = 7            ; BG3 HUD, left block
        .if xx = 0 || yy = 0 || xx = 7 || yy = 7
            pix .set 3
        .else
            pix .set 1 + ((xx + yy) & 1)
        .endif
    .elseif kind = 8            ; BG3 HUD, right block
        .if xx = 7
            pix .set 3
        .elseif yy < 4
            pix .set 2
        .else
            pix .set 1
        .endif
    .elseif kind = 9            ; BG3 grass blades
        .if yy >= (xx & 3) * 2
            pix .set 1 + (xx & 1)
        .else
            pix .set 0
        .endif
    .else                       ; sprite: a framed arrow pointing right
        .if xx = 0 || yy = 0 || xx = 7 || yy = 7
            pix .set 1
        .elseif xx <= yy && xx <= 7 - yy
            pix .set 4
        .else
            pix .set 2
        .endif
    .endif
.endmacro

; ---------------------------------------------------------------- code
.segment "CODE"
reset:
    SNES_INIT
    lda #.bankbyte(bg_tiles)
    sta A1B0
    lda #$80
    sta VMAIN
    DMA0_TO_VRAM
    VRAM_DMA BG_CHARS, bg_tiles, bg_tiles_end - bg_tiles
    VRAM_DMA BG3_CHARS, bg3_tiles, bg3_tiles_end - bg3_tiles
    VRAM_DMA OBJ_CHARS, obj_tiles, obj_tiles_end - obj_tiles
    VRAM_DMA BG1_MAP, bg1_map, 2048
    VRAM_DMA BG2_MAP, bg2_map, 2048
    VRAM_DMA BG3_MAP, bg3_map, 2048
    CGRAM_DMA palette, palette_end - palette
    lda #<OAMDATA
    sta BBAD0
    ldx #$0000
    stx OAMADDL
    DMA0_START oam, oam_end - oam

    lda #$09                ; Mode 1, BG3 priority tiles in front
    sta BGMODE
    lda #>BG1_MAP
    sta BG1SC
    lda #>BG2_MAP
    sta BG2SC
    lda #>BG3_MAP
    sta BG3SC
    stz BG12NBA             ; BG1 and BG2 characters at BG_CHARS = 0
    lda #BG3_CHARS >> 12
    sta BG34NBA
    lda #OBJ_CHARS >> 13    ; 8 x 8 and 16 x 16 sprites
    sta OBSEL
    lda #37
    sta BG1HOFS
    stz BG1HOFS
    lda #11
    sta BG1VOFS
    stz BG1VOFS
    lda #5
    sta BG2HOFS
    stz BG2HOFS
    lda #200
    sta BG2VOFS
    stz BG2VOFS
    lda #$17                ; BG1, BG2, BG3 and sprites
    sta TM
    lda #100                ; colour window 1: columns 100-155
    sta WH0
    lda #155
    sta WH1
    lda #$20                ; colour window uses window 1
    sta WOBJSEL
    lda #$10                ; colour math only inside the window
    sta CGWSEL
    lda #$C3                ; subtract from BG1 and BG2, halved
    sta CGADSUB
    lda #$E8                ; fixed colour (8, 8, 8)
    sta COLDATA
    lda #$0F
    sta INIDISP
forever:
    wai
    bra forever

; ---------------------------------------------------------------- data
bg_tiles:
.repeat 7, kind
    TILE4 kind              ; 0 empty, 1-4 stripes, 5 pillar, 6 block
.endrepeat
bg_tiles_end:

bg3_tiles:
    TILE2 0
    TILE2 7                 ; 1 HUD left
    TILE2 8                 ; 2 HUD right
    TILE2 9                 ; 3 grass
bg3_tiles_end:

obj_tiles:
    TILE4 10
obj_tiles_end:

bg1_map:
.repeat 32, row
.repeat 32, col
    .word (1 + ((col + row) & 3)) | ((2 + ((col >> 3) & 1)) << 10)
.endrepeat
.endrepeat

bg2_map:
.repeat 32, row
.repeat 32, col
    .if (col & 3) = 0
        .word 5 | (4 << 10) | PRIORITY
    .elseif (col & 3) = 2 && row .mod 6 = 0
        .word 6 | (4 << 10) | PRIORITY
    .else
        .word 0
    .endif
.endrepeat
.endrepeat

bg3_map:
.repeat 32, row
.repeat 32, col
    .if row = 0 && col < 8
        .word 1 | PRIORITY
    .elseif row = 0 && col >= 24
        .word 2 | (1 << 10) | PRIORITY
    .elseif row >= 20 && row < 28
        .word 3 | PRIORITY
    .else
        .word 0
    .endif
.endrepeat
.endrepeat

.define BGR(r, g, b) ((r) | ((g) << 5) | ((b) << 10))

palette:
    ; 0-31: backdrop, BG3 palettes 0 and 1, the rest unused
    .word BGR(0, 0, 10), BGR(20, 20, 20), BGR(31, 31, 31), BGR(3, 3, 3)
    .word 0, BGR(31, 31, 0), BGR(31, 16, 0), BGR(31, 0, 0)
    .res 48
    ; 32-47: BG1 palette 2, greens and browns (a pair per tile), marker blue
    .word 0, BGR(0, 10, 0), BGR(0, 16, 0), BGR(0, 14, 4), BGR(0, 20, 6)
    .word BGR(16, 8, 0), BGR(22, 11, 0), BGR(14, 10, 4), BGR(20, 15, 6), BGR(0, 0, 31)
    .res 12
    ; 48-63: BG1 palette 3, blues and purples, marker white
    .word 0, BGR(0, 6, 14), BGR(0, 10, 20), BGR(4, 8, 16), BGR(6, 12, 22)
    .word BGR(10, 0, 14), BGR(15, 0, 20), BGR(12, 4, 16), BGR(18, 6, 22), BGR(31, 31, 31)
    .res 12
    ; 64-79: BG2 palette 4, stone, shadow, block border and checker
    .word 0, 0, BGR(12, 12, 12), BGR(16, 16, 16), BGR(20, 20, 20), BGR(24, 24, 24)
    .word BGR(28, 28, 28), BGR(4, 4, 4), BGR(31, 0, 16), BGR(31, 20, 24), BGR(20, 0, 8)
    .res 10
    .res 96                 ; 80-127
    ; 128-143: sprite palette 0, red to yellow
    .word 0, BGR(31, 0, 0), BGR(31, 10, 0), BGR(31, 20, 0), BGR(31, 31, 0)
    .res 22
    ; 144-159: sprite palette 1, black frame, white, cyan, yellow arrow
    .word 0, BGR(0, 0, 0), BGR(31, 31, 31), BGR(0, 27, 27), BGR(31, 31, 0)
    .res 22
    .res 192                ; 160-255
palette_end:

; Sprite attributes: palette << 1, priority << 4, horizontal flip $40.
.macro SPRITE xx, yy, attr
    .byte <(xx), yy, 0, attr
.endmacro

oam:
    SPRITE 8, 7, $30
    SPRITE 24, 7, $30
    SPRITE 200, 7, $30
    SPRITE 232, 7, $30
.repeat 8, i
    SPRITE 20 + 28 * i, 60 + 16 * i, $32 | ((i & 1) * $40)
.endrepeat
    SPRITE 500, 120, $32
    SPRITE 300, 140, $32
.repeat 128 - 14
    SPRITE 0, 240, 0
.endrepeat
    ; high table: x bit 8 of sprites 12 and 13
    .byte 0, 0, 0, $05
    .res 28
oam_end:

SNES_VECTORS reset
