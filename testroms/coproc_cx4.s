; coproc_cx4: a Cx4 board (cartridge kind 4: custom coprocessor nibble $F,
; maker $33, sub-type $10 at $FFBF) with 128 KiB of ROM. The HG51B program
; of coproc_cx4.hg51b lies in bank $01; the 65816 side copies it into the
; Cx4's RAM at $6000 and reads it back, then reads the native NMI vector
; while the chip owns the bus (a DMA from ROM to ROM, which the chip refuses
; and keeps requested until $7F53 is written) and again after it, then
; counts frames in its NMI handler. No Cx4 data file is needed.
;
; Work RAM:
;   $7E:0020       $A5 once the chip talk is done
;   $7E:0030       NMI handler runs (16-bit)
;   $7E:0040-0047  the HG51B program as read back from the Cx4's RAM
;   $7E:0048-0049  $FFEA, $FFEB read while the chip owns the bus: $34 $12,
;                  the vector bytes written to $7F6A-$7F6B
;   $7E:004A-004B  the same as one 16-bit read: $34 $12
;   $7E:004C-004D  $FFEA-$FFEB once the bus is back: the ROM's NMI vector
.include "snes.inc"

COPROCESSOR_HEADER "COPROC CX4 TEST", $20, $F, $3, $07, $00, $33, $10

PROGRAM_LENGTH = coproc_cx4_end - coproc_cx4_start

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    ldx #$0000
copy:
    lda f:coproc_cx4_start, x
    sta $6000, x
    inx
    cpx #PROGRAM_LENGTH
    bne copy
    ldx #$0000
read_back:
    lda $6000, x
    sta $40, x
    inx
    cpx #PROGRAM_LENGTH
    bne read_back

    lda #$34
    sta $7F6A
    lda #$12
    sta $7F6B               ; vector bytes for $FFEA-$FFEB
    stz $7F40
    lda #$80
    sta $7F41
    stz $7F42               ; DMA source $00:8000
    lda #$01
    sta $7F43
    stz $7F44               ; length 1
    stz $7F45
    lda #$90
    sta $7F46
    stz $7F47               ; target $00:9000: the request
    lda $FFEA
    sta $48
    lda $FFEB
    sta $49
    rep #$20
    .a16
    lda $FFEA
    sta $4A
    sep #$20
    .a8
    lda #$01
    sta $7F53               ; unlock: the request goes, the bus comes back
    lda $FFEA
    sta $4C
    lda $FFEB
    sta $4D
    MARK_DONE_AND_IDLE

nmi:
    NMI_COUNTING_HANDLER $30

.segment "DATA1"
.include "coproc_cx4.inc"

SNES_VECTORS reset, nmi
