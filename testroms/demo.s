; demo: the project's own demonstration cartridge, played by corvath-demo.
; Mode 1 with a line of text on BG1 and one sprite that the first pad's
; d-pad moves a pixel a frame; both PPU renderers draw it alike. 8 KiB of
; battery RAM whose byte 0 counts the boots. At start it uploads a sound
; program and a BRR sample through the sound unit's boot ROM (spc_tone.inc),
; and voice 0 plays a steady 500 Hz square tone from then on.
;
; Work RAM:
;   $7E:0010  sprite X (8-bit), starts at 124
;   $7E:0011  sprite Y (8-bit), starts at 140
;   $7E:0012  frames the main code has seen (16-bit)
; Battery RAM:
;   $70:0000  boots (8-bit, wraps)
.include "snes.inc"
.include "spc_tone.inc"

LOROM_HEADER "CORVATH DEMO", $20, $05, $03

SPRITE_X    = $10
SPRITE_Y    = $11
FRAMES      = $12
TEXT_ROW    = 12
TEXT_COLUMN = 10
BG1_MAP     = $1000             ; word address of BG1's 32x32 map
OBJ_TILES   = $2000             ; word address of the sprite tiles

.segment "CODE"
reset:
    SNES_INIT
    SPC_TONE_UPLOAD
    lda $700000                 ; one more boot
    inc a
    sta $700000

    ; Palette: backdrop dark blue, text white, sprite yellow and orange.
    stz CGADD
    ldx #$2880                  ; BGR555 dark blue
    stx $00
    lda $00
    sta CGDATA
    lda $01
    sta CGDATA
    lda #$FF                    ; colour 1 white
    sta CGDATA
    lda #$7F
    sta CGDATA
    lda #129                    ; sprite palette 0, colour 1: yellow
    sta CGADD
    lda #$FF
    sta CGDATA
    lda #$03
    sta CGDATA
    lda #$1F                    ; colour 2: red
    sta CGDATA
    lda #$00
    sta CGDATA

    ; Font tiles 1.. at VRAM $0000 (4bpp, only plane 0 set: colour 1).
    lda #$80
    sta VMAIN
    ldx #16                     ; tile 1
    stx VMADDL
    ldx #$0000
font_rows:
    lda font, x
    sta VMDATAL
    stz VMDATAH
    inx
    txa
    and #$07
    bne font_rows
    ldy #8                      ; planes 2 and 3 of the tile
font_upper:
    stz VMDATAL
    stz VMDATAH
    dey
    bne font_upper
    cpx #(font_end - font)
    bne font_rows

    ; The text line on BG1's map.
    ldx #(BG1_MAP + TEXT_ROW * 32 + TEXT_COLUMN)
    stx VMADDL
    ldx #$0000
text_loop:
    lda text, x
    cmp #$FF
    beq text_done
    sta VMDATAL
    stz VMDATAH
    inx
    bra text_loop
text_done:

    ; Sprite tile 1: a ring of colour 1 around colour 2.
    ldx #(OBJ_TILES + 16)
    stx VMADDL
    ldx #$0000
sprite_rows:
    lda sprite_plane0, x
    sta VMDATAL
    lda sprite_plane1, x
    sta VMDATAH
    inx
    cpx #8
    bne sprite_rows
    ldy #8
sprite_upper:
    stz VMDATAL
    stz VMDATAH
    dey
    bne sprite_upper

    ; Every sprite off screen, then sprite 0 placed by the NMI handler.
    ldx #$0000
    stx OAMADDL
    ldy #128
hide_sprites:
    stz OAMDATA                 ; x
    lda #$F0
    sta OAMDATA                 ; y below the picture
    stz OAMDATA
    stz OAMDATA
    dey
    bne hide_sprites

    lda #124
    sta SPRITE_X
    lda #140
    sta SPRITE_Y
    rep #$20
    .a16
    stz FRAMES
    sep #$20
    .a8

    lda #$01
    sta BGMODE                  ; Mode 1
    lda #(BG1_MAP >> 8)         ; map at BG1_MAP, 32x32
    sta BG1SC
    stz BG12NBA                 ; BG1 tiles at $0000
    lda #(OBJ_TILES >> 13)      ; 8x8 and 16x16 sprites at OBJ_TILES
    sta OBSEL
    lda #$11                    ; BG1 and sprites on the main screen
    sta TM
    lda #$0F
    sta INIDISP                 ; screen on, full brightness
    lda #$81
    sta NMITIMEN                ; NMI and automatic pad reading

forever:
    wai
wait_pad:
    lda HVBJOY
    and #$01
    bne wait_pad
    rep #$20
    .a16
    inc FRAMES
    lda JOY1L
    sep #$20
    .a8
    xba                         ; B Y Select Start Up Down Left Right
    bit #$08
    beq :+
    dec SPRITE_Y
:   bit #$04
    beq :+
    inc SPRITE_Y
:   bit #$02
    beq :+
    dec SPRITE_X
:   bit #$01
    beq :+
    inc SPRITE_X
:   bra forever

nmi:
    sep #$20
    pha
    lda RDNMI
    stz OAMADDL
    stz OAMADDH
    lda SPRITE_X
    sta OAMDATA
    lda SPRITE_Y
    sta OAMDATA
    lda #$01                    ; tile 1
    sta OAMDATA
    lda #$30                    ; priority 3, palette 0
    sta OAMDATA
    pla
    rti

.segment "RODATA"
    SPC_TONE_IMAGE
; "CORVATH DEMO" in tile numbers of the font below.
text:
    .byte 1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 10, 2, $FF  ; $FF ends the line
font:
    .byte $3C, $66, $60, $60, $60, $66, $3C, $00 ; 1 C
    .byte $3C, $66, $66, $66, $66, $66, $3C, $00 ; 2 O
    .byte $7C, $66, $66, $7C, $6C, $66, $66, $00 ; 3 R
    .byte $66, $66, $66, $66, $66, $3C, $18, $00 ; 4 V
    .byte $18, $3C, $66, $66, $7E, $66, $66, $00 ; 5 A
    .byte $7E, $18, $18, $18, $18, $18, $18, $00 ; 6 T
    .byte $66, $66, $66, $7E, $66, $66, $66, $00 ; 7 H
    .byte $78, $6C, $66, $66, $66, $6C, $78, $00 ; 8 D
    .byte $7E, $60, $60, $7C, $60, $60, $7E, $00 ; 9 E
    .byte $63, $77, $7F, $6B, $63, $63, $63, $00 ; 10 M
font_end:
sprite_plane0:
    .byte $3C, $7E, $C3, $C3, $C3, $C3, $7E, $3C
sprite_plane1:
    .byte $00, $00, $3C, $3C, $3C, $3C, $00, $00

SNES_VECTORS reset, nmi
