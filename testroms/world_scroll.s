; world_scroll: a 64-column world scrolled west through a 32-column tilemap,
; for the world-tile shadow of a widened picture.
;
; World tile (column c, row r), c 0-63, r 0-31, is the tilemap entry
;     tile 1 + ((c + r) & 7), palette (c >> 3) & 7
; so each block of 8 columns has a colour of its own and the tiles run in
; diagonals. Tile k (0-7 above, character k + 1) is a checker of colours 2
; and 3 with a bar of colour 1 in pixel column k and pixel row k; character 0
; is empty. Only BG1 is on (Mode 1, 8 x 8 tiles, tilemap at $6000, 32 x 32).
;
; The tilemap starts out holding world columns 32-63 and the camera (BG1's
; horizontal scroll) at 256. Each NMI moves the camera 8 pixels west until it
; reaches 0 (32 NMIs) and writes the world column that came into view at the
; left edge into the tilemap column it replaces, as a scrolling game does.
; Afterwards the tilemap holds world columns 0-31 and the picture stays.
;
; Work RAM: $7E:0010 (16-bit) the camera, the world pixel column of picture
; column 0; $7E:0012 = 1 once the scrolling loop runs (before that the
; camera is not yet meaningful).
.include "snes.inc"

LOROM_HEADER "WORLD SCROLL TEST", $20, $05, $00

BG_CHARS    = $0000
BG1_MAP     = $6000
CAMERA      = $10
SCROLLING   = $12

; ---------------------------------------------------------------- tiles
.macro PIXEL kind, xx, yy
    .if kind = 0
        pix .set 0
    .elseif xx = kind - 1 || yy = kind - 1
        pix .set 1
    .else
        pix .set 2 + ((xx + yy) & 1)
    .endif
.endmacro

; ---------------------------------------------------------------- code
.segment "CODE"
reset:
    SNES_INIT
    lda #.bankbyte(tiles)
    sta A1B0
    lda #$80
    sta VMAIN
    DMA0_TO_VRAM
    VRAM_DMA BG_CHARS, tiles, tiles_end - tiles
    CGRAM_DMA palette, palette_end - palette

    rep #$20
    .a16
    lda #32                 ; world columns 32-63
fill:
    pha
    jsr write_column
    pla
    inc a
    cmp #64
    bne fill
    lda #256
    sta CAMERA
    sep #$20
    .a8

    lda #$01                ; Mode 1, 8 x 8 tiles
    sta BGMODE
    lda #>BG1_MAP           ; 32 x 32
    sta BG1SC
    stz BG12NBA
    stz BG1HOFS             ; camera 256
    lda #$01
    sta BG1HOFS
    stz BG1VOFS
    stz BG1VOFS
    lda #$01                ; BG1 only
    sta TM
    lda #1
    sta SCROLLING
    lda #$0F
    sta INIDISP
    NMI_ON_AND_IDLE

; World column A (16-bit) into tilemap column A & 31, top to bottom.
; A 16-bit on entry and on return (clobbered); X 16-bit.
.a16
write_column:
    pha
    and #31
    clc
    adc #BG1_MAP
    sta VMADDL
    pla
    asl a                   ; 64 bytes a column
    asl a
    asl a
    asl a
    asl a
    asl a
    clc
    adc #.loword(world)
    sta A1T0L
    lda #64
    sta DAS0L
    sep #$20
    .a8
    lda #$81                ; step 32 words, after the high byte
    sta VMAIN
    DMA0_TO_VRAM
    lda #.bankbyte(world)
    sta A1B0
    lda #$01
    sta MDMAEN
    rep #$20
    .a16
    rts

nmi:
    rep #$30
    .a16
    .i16
    pha
    phx
    lda CAMERA
    beq done
    sec
    sbc #8
    sta CAMERA
    sep #$20
    .a8
    sta BG1HOFS
    xba
    sta BG1HOFS
    rep #$20
    .a16
    lda CAMERA
    lsr a
    lsr a
    lsr a
    jsr write_column
done:
    sep #$20
    .a8
    lda RDNMI               ; acknowledge
    rep #$30
    .a16
    plx
    pla
    rti
.a8

; ---------------------------------------------------------------- data
tiles:
.repeat 9, kind
    TILE4 kind
.endrepeat
tiles_end:

world:
.repeat 64, column
.repeat 32, row
    .word (1 + ((column + row) & 7)) | (((column >> 3) & 7) << 10)
.endrepeat
.endrepeat

.define BGR(r, g, b) ((r) | ((g) << 5) | ((b) << 10))

; Palette p: 0 unused, 1 a light bar, 2 and 3 two shades of the block's hue.
.macro SHADES r, g, b
    .word 0, BGR(28, 28, 28), BGR(r, g, b), BGR(r / 2, g / 2, b / 2)
    .res 24
.endmacro

palette:
    SHADES 31, 0, 0
    SHADES 31, 16, 0
    SHADES 31, 31, 0
    SHADES 0, 31, 0
    SHADES 0, 31, 31
    SHADES 0, 0, 31
    SHADES 20, 0, 31
    SHADES 31, 0, 20
palette_end:

SNES_VECTORS reset, nmi
