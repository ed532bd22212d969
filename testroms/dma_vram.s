; dma_vram: general DMA of tiles, map and palette into the PPU, then a
; picture: BG1 in mode 0 (2 bits per pixel) over a dark blue backdrop.
;
; Tiles (VRAM word $0000): 0 empty, 1 solid red, 2 green with a white
; diagonal, 3 red with a white frame. Map (VRAM word $0400, 32x32): entry
; (x, y) is tile (x + 2y) & 3, so every row is shifted by two tiles.
; Palette 0: backdrop $2800, red $001F, green $03E0, white $7FFF.
.include "snes.inc"

LOROM_HEADER "DMA VRAM TEST", $20, $05, $00

.segment "CODE"
reset:
    SNES_INIT
    lda #$80
    sta VMAIN               ; VRAM address steps after the high byte
    DMA0_TO_VRAM
    lda #.bankbyte(tiles)
    sta A1B0
    VRAM_DMA $0000, tiles, tiles_end - tiles
    VRAM_DMA $0400, map, map_end - map
    CGRAM_DMA palette, palette_end - palette
    stz BGMODE              ; mode 0
    lda #$04                ; BG1 map at VRAM word $0400, 32x32
    sta BG1SC
    stz BG12NBA             ; BG1 characters at VRAM word $0000
    lda #$01
    sta TM                  ; BG1 on the main screen
    lda #$0F
    sta INIDISP             ; display on, full brightness
forever:
    wai
    bra forever

tiles:
    .res 16, $00            ; tile 0: empty
.repeat 8
    .byte $FF, $00          ; tile 1: colour 1
.endrepeat
.repeat 8, r
    .byte $80 >> r, $FF     ; tile 2: colour 2 with a colour-3 diagonal
.endrepeat
    .byte $FF, $FF          ; tile 3: colour 1 inside a colour-3 frame
.repeat 6
    .byte $FF, $81
.endrepeat
    .byte $FF, $FF
tiles_end:

map:
.repeat 32, row
.repeat 32, column
    .word (column + 2 * row) & 3
.endrepeat
.endrepeat
map_end:

palette:
    .word $2800, $001F, $03E0, $7FFF
palette_end:

SNES_VECTORS reset
