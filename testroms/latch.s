; latch: the NMI handler makes the backdrop red; the main code waits until
; the picture has begun (HVBJOY bit 7 clear) and makes it green. The frame
; is drawn with the colours of its start, so it shows red.
;
; Work RAM:
;   $7E:0010  frames in which the main code set green (16-bit)
.include "snes.inc"

LOROM_HEADER "LATCH TEST", $20, $05, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    stz TM                  ; only the backdrop
    lda #$0F
    sta INIDISP
    lda #$80
    sta NMITIMEN
forever:
    wai
wait_for_picture:
    lda HVBJOY
    bmi wait_for_picture
    stz CGADD
    lda #$E0                ; green $03E0
    sta CGDATA
    lda #$03
    sta CGDATA
    rep #$20
    .a16
    inc $10
    sep #$20
    .a8
    bra forever

nmi:
    pha
    stz CGADD
    lda #$1F                ; red $001F
    sta CGDATA
    stz CGDATA
    lda RDNMI
    pla
    rti

SNES_VECTORS reset, nmi
