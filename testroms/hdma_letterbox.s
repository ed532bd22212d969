; hdma_letterbox: HDMA channel 1 letterboxes the screen through INIDISP over
; a backdrop of one colour: lines 0-18 and 204-224 blank, full brightness
; between. Every frame, at the timer IRQ of line 205 (after the channel's
; table ended), $420B = $03 starts channel 0's copy of $3000 bytes of ROM
; from $00:8000 into VRAM from word 0 and, with it, channel 1, whose byte
; count was left at $FFFF. Channel 0 runs past the next field's start, where
; HDMA takes channel 1 back before it moved a byte: its A address and byte
; count stay as they were, and every field reads the table from its start.
; Had channel 1 moved its bytes, its A address would end one byte before the
; table and the next field would read line counts as brightness values.
;
; Work RAM:
;   $7E:0010 (16-bit) A1T1 as the NMI handler read it, equal to $7E:0018
;   $7E:0012 (16-bit) DAS1 as the NMI handler read it ($FFFF)
;   $7E:0014 (16-bit) starts at line 205
;   $7E:0016 (16-bit) NMI handler runs
;   $7E:0018 (16-bit) the table's address, written to A1T1 at reset
.include "snes.inc"

LOROM_HEADER "HDMA LETTERBOX TEST", $20, $05, $00

BACKDROP = 8 | (20 << 5) | (24 << 10)

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    stz CGADD
    lda #<BACKDROP
    sta CGDATA
    lda #>BACKDROP
    sta CGDATA              ; TM stays 0: the backdrop only
    lda #$80
    sta VMAIN               ; VRAM address steps after the high byte
    stz DMAP1               ; HDMA mode 0, direct table
    stz BBAD1               ; INIDISP
    ldx #.loword(letterbox)
    stx A1T1L
    stx $18
    lda #.bankbyte(letterbox)
    sta A1B1
    ldx #$FFFF
    stx DAS1L               ; the count the channel had at power-on
    lda #$01                ; mode 1: $2118, $2119
    sta DMAP0
    lda #<VMDATAL
    sta BBAD0
    stz A1B0
    ldx #205
    stx VTIMEL
    lda #$02
    sta HDMAEN
    lda #$A0                ; NMI and the vertical timer IRQ; I stays set
    sta NMITIMEN
frame:
    wai
    lda TIMEUP              ; acknowledge; an NMI wake-up waits again
    bpl frame
    ldx #0
    stx VMADDL
    ldx #$8000
    stx A1T0L
    ldx #$3000
    stx DAS0L
    lda #$03
    sta MDMAEN
    rep #$20
    .a16
    inc $14
    sep #$20
    .a8
    bra frame

nmi:
    rep #$20
    .a16
    pha
    lda A1T1L
    sta $10
    lda DAS1L
    sta $12
    inc $16
    sep #$20
    .a8
    lda RDNMI
    rep #$20
    .a16
    pla
    rti
    .a8

letterbox:
    .byte 19, $80           ; lines 0-18: forced blank
    .byte 100, $0F          ; lines 19-118: full brightness
    .byte 85, $0F           ; lines 119-203
    .byte 1, $80            ; line 204, and blank until the field ends
    .byte 0

SNES_VECTORS reset, nmi
