; hdma_gradient: an HDMA table rewrites the backdrop colour (CGRAM colour 0)
; every 8 lines; nothing else is shown.
;
; Channel 0 in mode 3 writes CGADD twice and CGDATA twice per entry. Entry i
; (0-27) holds 8 lines of colour red = i, green = 27 - i, blue = 16. The NMI
; handler enables the channel every frame.
.include "snes.inc"

LOROM_HEADER "HDMA GRADIENT TEST", $20, $05, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    lda #$03                ; mode 3: $2121, $2121, $2122, $2122
    sta DMAP0
    lda #<CGADD
    sta BBAD0
    ldx #.loword(gradient)
    stx A1T0L
    lda #.bankbyte(gradient)
    sta A1B0
    stz TM                  ; only the backdrop
    lda #$0F
    sta INIDISP
    NMI_ON_AND_IDLE

nmi:
    pha
    lda #$01
    sta HDMAEN
    lda RDNMI
    pla
    rti

gradient:
.repeat 28, i
    .byte 8
    .byte 0, 0
    .word i | ((27 - i) << 5) | (16 << 10)
.endrepeat
    .byte 0

SNES_VECTORS reset, nmi
