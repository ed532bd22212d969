; msu1: talks to the MSU-1 through its eight registers and keeps what it
; reads. Run with QUARNEL_MSU1 naming a pack whose data file holds
; byte(i) = i xor (i >> 8) xor (i >> 16) xor $5A, at least $12349 bytes, a track 1
; and no track 9.
;
; Work RAM:
;   $7E:0010-$0015  $2002-$2007: "S-MSU1"
;   $7E:0016        status at start: $01 (revision 1, nothing else)
;   $7E:0017-$0018  $2001 twice before any seek: data bytes 0 and 1
;   $7E:0019-$001C  $2001 four times after a seek to $012345
;   $7E:001D        status after selecting track 9 (missing): $09
;   $7E:001E        status after $2007 = 1 on the missing track: $09
;   $7E:001F        status after selecting track 1: $01
;   $7E:0020        status after $2007 = 1 (play): $11
;   $7E:0021        status after $2007 = 3 (play with repeat): $31
;   $7E:0022        status after $2007 = 0 (stop): $01
;   $7E:0023        $2001 after a seek to $00FFFFFF, past the end: $00
;   $7E:0024        status after $2007 = 3 again, left playing: $31
;   $7E:0025        $A5 once all of the above is done
.include "snes.inc"

LOROM_HEADER "MSU1 TEST", $20, $05, $00

MSU_STATUS  = $2000
MSU_DATA    = $2001
MSU_SEEK0   = $2000
MSU_SEEK3   = $2003
MSU_TRACK_L = $2004
MSU_TRACK_H = $2005
MSU_VOLUME  = $2006
MSU_CONTROL = $2007

.macro SEEK b0, b1, b2, b3
    lda #b0
    sta MSU_SEEK0
    lda #b1
    sta MSU_SEEK0 + 1
    lda #b2
    sta MSU_SEEK0 + 2
    lda #b3
    sta MSU_SEEK3
.endmacro

.macro TRACK number
    lda #<number
    sta MSU_TRACK_L
    lda #>number
    sta MSU_TRACK_H
.endmacro

.macro CONTROL value, keep
    lda #value
    sta MSU_CONTROL
    lda MSU_STATUS
    sta keep
.endmacro

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    ldx #0
read_id:
    lda $2002,x
    sta $10,x
    inx
    cpx #6
    bne read_id
    lda MSU_STATUS
    sta $16
    lda MSU_DATA
    sta $17
    lda MSU_DATA
    sta $18

    SEEK $45, $23, $01, $00
    ldx #0
read_data:
    lda MSU_DATA
    sta $19,x
    inx
    cpx #4
    bne read_data

    TRACK 9
    lda MSU_STATUS
    sta $1D
    CONTROL $01, $1E
    TRACK 1
    lda MSU_STATUS
    sta $1F
    lda #$FF
    sta MSU_VOLUME
    CONTROL $01, $20
    CONTROL $03, $21
    CONTROL $00, $22
    SEEK $FF, $FF, $FF, $00
    lda MSU_DATA
    sta $23
    CONTROL $03, $24
    lda #$A5
    sta $25
forever:
    wai
    bra forever

SNES_VECTORS reset
