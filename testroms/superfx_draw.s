; superfx_draw: a SuperFX board (128 KiB ROM, 32 KiB GSU RAM) whose GSU
; draws the picture. The 65816 side uploads nothing: it sets the screen
; (SCBR 0, 4 bpp, 192 lines), 21 MHz clocking and a masked GSU IRQ, starts
; the program of superfx_draw.gsu in ROM bank $01 by writing PBR and R15,
; waits until GO clears, copies the 24,576 bytes of GSU RAM to VRAM and
; shows them as BG1 in mode 1. The GSU's screen is columns of 24 tiles, so
; map entry (column x, row y) is tile x * 24 + y for the 24 rows it covers;
; rows 24-31 show an empty tile (1000, VRAM word $3E80, cleared).
; BG1 is scrolled up one line (VOFS 1023) so that frame line n is GSU line n.
;
; The picture (tests/data/golden/superfx_draw.png, worked out from that
; description, not from a run): for lines 0-191, pixel (x, y) is palette
; colour 15 where x = y or x = (y + 128) mod 256 (the second diagonal runs
; off the right edge at line 128 and goes on from the left edge on the same
; lines), else colour (x / 16 + y / 16) & 15; lines 192-223
; and colour 0 are the black backdrop. Palette colour c (1-14): red 2c,
; green 31 - 2c, blue 10 x (c & 3); colour 15 white. A 5-bit level v shows
; as v << 3 | v >> 2.
;
; Work RAM: $7E:0020 = $A5 once the picture is in VRAM.
.include "snes.inc"

COPROCESSOR_HEADER "SUPERFX DRAW TEST", $20, $1, $5, $07, $05, $00, $00

SCREEN_BYTES = 32 * 24 * 32
MAP_WORD = $3000

.segment "CODE"
reset:
    SNES_INIT
    lda #$00
    sta $3038               ; SCBR: screen at GSU RAM $0000
    lda #$21
    sta $303A               ; SCMR: 4 bpp, 192 lines
    lda #$01
    sta $3039               ; CLSR: 21 MHz
    lda #$80
    sta $3037               ; CFGR: GSU IRQ masked
    lda #.bankbyte(superfx_draw_start)
    sta $3034               ; PBR
    rep #$20
    .a16
    lda #.loword(superfx_draw_start)
    sta $301E               ; R15; the high byte starts the GSU
    sep #$20
    .a8
wait:
    lda $3030
    and #$20                ; GO
    bne wait

    lda #$80
    sta VMAIN
    ldx #$0000
    stx VMADDL
    DMA0_TO_VRAM
    lda #$70                ; GSU RAM
    sta A1B0
    DMA0_START $0000, SCREEN_BYTES
    ldx #MAP_WORD
    stx VMADDL
    lda #.bankbyte(map)
    sta A1B0
    DMA0_START map, map_end - map
    CGRAM_DMA palette, palette_end - palette

    lda #$01
    sta BGMODE              ; mode 1: BG1 4 bpp
    lda #MAP_WORD >> 8      ; map at VRAM word $3000, 32x32
    sta BG1SC
    stz BG12NBA             ; characters at VRAM word $0000
    lda #$FF
    sta BG1VOFS
    lda #$03
    sta BG1VOFS             ; 1023: frame line n shows BG line n
    lda #$01
    sta TM
    lda #$0F
    sta INIDISP
    lda #$A5
    sta $20
forever:
    wai
    bra forever

map:
.repeat 32, row
.repeat 32, column
    .word (row < 24) * (column * 24 + row) + (row >= 24) * 1000
.endrepeat
.endrepeat
map_end:

palette:
    .word $0000
.repeat 14, i
    .word (((i + 1) & 3) * 10) << 10 | (31 - 2 * (i + 1)) << 5 | 2 * (i + 1)
.endrepeat
    .word $7FFF
palette_end:

.segment "DATA1"
.include "superfx_draw.inc"

SNES_VECTORS reset
