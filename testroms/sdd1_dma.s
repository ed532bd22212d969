; sdd1_dma: an S-DD1 board (cartridge kind 8, 128 KiB of ROM) whose DMA
; decompresses two blocks that the test writes into the image before the run
; (the build leaves those places zero):
;   ROM $10000 ($C1:0000): a compressed block of 4,096 bytes, moved by
;     channel 0 through $2180 to work RAM $7E:2000-$7E:2FFF;
;   ROM $18000 ($C1:8000): 2,048 bytes of 2-bit-per-pixel tiles (128
;     tiles), moved by channel 1 to VRAM word $0000. Compressed unless the
;     byte at ROM $8000 ($01:8000, 1 as built) is 0: then channel 1 has no
;     $4800 bit and the tiles are taken from ROM as they are.
; Channel 2 then copies 16 bytes from $C1:0000 to $7E:3000 with its $4801
; bit set but not its $4800 bit: the compressed bytes as they are in ROM.
; The picture: BG1 in mode 0, map (VRAM word $0400) entry (x, y) = tile
; (x + 32 y) AND 127, palette 0 = dark blue, red, green, white.
;
; Work RAM:
;   $7E:0020       $A5 once the transfers are done
;   $7E:0030       NMI handler runs (16-bit)
;   $7E:0040       $4801 after the transfers: $04 (the chip cleared the
;                  bits of channels 0 and 1 when their counts ran out)
;   $7E:2000-2FFF  the decompressed block
;   $7E:3000-300F  ROM $10000-$1000F undecompressed
.include "snes.inc"

COPROCESSOR_HEADER "SDD1 DMA TEST", $22, $4, $3, $07, $00, $33, $00

WRAM_BLOCK = 4096
TILE_BLOCK = 2048

.segment "CODE"
reset:
    SNES_INIT
    lda f:tiles_packed
    bne packed
    lda #$01                ; raw tiles: channel 1 not served
    bra enable
packed:
    lda #$03                ; the chip serves channels 0 and 1
enable:
    sta $4800

    ; Channel 0: $C1:0000 -> $2180 (work RAM $7E:2000), decompressed.
    lda #$01
    sta $4801
    ldx #$2000
    stx WMADDL
    stz WMADDH
    stz DMAP0               ; A to B, one register
    lda #<WMDATA
    sta BBAD0
    ldx #$0000
    stx A1T0L
    lda #$C1
    sta A1B0
    ldx #WRAM_BLOCK
    stx DAS0L
    lda #$01
    sta MDMAEN

    ; Channel 1: $C1:8000 -> VRAM word $0000.
    lda #$02
    sta $4801
    lda #$80
    sta VMAIN
    ldx #$0000
    stx VMADDL
    lda #$01                ; two registers: $2118, $2119
    sta DMAP1
    lda #<VMDATAL
    sta BBAD1
    ldx #$8000
    stx A1T1L
    lda #$C1
    sta A1B1
    ldx #TILE_BLOCK
    stx DAS1L
    lda #$02
    sta MDMAEN

    ; Channel 2: armed in $4801 only, so the A bus answers.
    lda #$04
    sta $4801
    ldx #$3000
    stx WMADDL
    stz WMADDH
    stz DMAP2
    lda #<WMDATA
    sta BBAD2
    ldx #$0000
    stx A1T2L
    lda #$C1
    sta A1B2
    ldx #16
    stx DAS2L
    lda #$04
    sta MDMAEN
    lda $4801
    sta $40

    ; Map and palette from bank $00, as they are.
    lda #.bankbyte(map)
    sta A1B0
    DMA0_TO_VRAM
    VRAM_DMA $0400, map, map_end - map
    CGRAM_DMA palette, palette_end - palette
    stz BGMODE
    lda #$04                ; BG1 map at VRAM word $0400, 32x32
    sta BG1SC
    stz BG12NBA
    lda #$01
    sta TM
    lda #$0F
    sta INIDISP
    MARK_DONE_AND_IDLE

nmi:
    NMI_COUNTING_HANDLER $30

map:
.repeat 32, row
.repeat 32, column
    .word (column + 32 * row) & 127
.endrepeat
.endrepeat
map_end:

palette:
    .word $2800, $001F, $03E0, $7FFF
palette_end:

.segment "DATA1"
tiles_packed:
    .byte $01

SNES_VECTORS reset, nmi
