; coproc_sdd1: an S-DD1 board (cartridge kind 8: coprocessor nibble 4,
; chips 3, maker $33) with 128 KiB of ROM. The 65816 side writes the four
; bank registers ($4804-$4807) with their power-on values 0-3, reads $4805
; back, and reads the marker at the start of ROM offset $10000 (file bank
; $02) through the memory controller's window at $C1:0000, then counts
; frames in its NMI handler.
;
; Work RAM:
;   $7E:0020       $A5 once the chip talk is done
;   $7E:0030       NMI handler runs (16-bit)
;   $7E:0040       $4805 read back (1)
;   $7E:0041-0042  $C1:0000-$C1:0001 ("SD")
.include "snes.inc"

COPROCESSOR_HEADER "COPROC SDD1 TEST", $22, $4, $3, $07, $00, $33, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    ldx #$0000
banks:
    txa
    sta $4804, x
    inx
    cpx #4
    bne banks
    lda $4805
    sta $40
    lda f:$C10000
    sta $41
    lda f:$C10001
    sta $42
    MARK_DONE_AND_IDLE

nmi:
    NMI_COUNTING_HANDLER $30

.segment "DATA2"
    .byte "SD"

SNES_VECTORS reset, nmi
