; state_resume: main code that is always in the middle of a computation held
; in its registers, for checking that a save state resumes it exactly. In
; 16-bit mode the main loop steps a CRC-like register chain 1,024 times (A
; the value, X the steps taken, Y the steps left) before it stores anything,
; so every frame cut falls between two steps with all three registers live.
; The NMI handler keeps the registers, counts frames and shows the last
; stored value as the backdrop colour.
;
; Work RAM:
;   $7E:0010  frames (NMI handler runs, 16-bit)
;   $7E:0020  the chain value after the last finished round (16-bit)
;   $7E:0022  steps taken at that point (16-bit)
;   $7E:0024  rounds finished (16-bit)
.include "snes.inc"

LOROM_HEADER "STATE RESUME TEST", $20, $05, $03

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    lda #$0F
    sta INIDISP
    lda #$80
    sta NMITIMEN
    cli
    rep #$30
    .a16
    .i16
    lda #$1D0F
    ldx #$0000
round:
    ldy #$0400
step:
    asl a
    bcc no_tap
    eor #$1021
no_tap:
    inx
    dey
    bne step
    sta $20
    stx $22
    inc $24
    bra round

nmi:
    rep #$30
    pha
    phx
    phy
    inc $10
    sep #$20
    .a8
    lda RDNMI               ; acknowledge
    stz CGADD
    lda $20
    sta CGDATA
    lda $21
    and #$7F
    sta CGDATA
    rep #$30
    .a16
    ply
    plx
    pla
    rti

SNES_VECTORS reset, nmi
