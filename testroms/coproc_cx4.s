; coproc_cx4: a Cx4 board (cartridge kind 4: custom coprocessor nibble $F,
; maker $33, sub-type $10 at $FFBF) with 128 KiB of ROM. The HG51B program
; of coproc_cx4.hg51b lies in bank $01; the 65816 side copies it into the
; Cx4's RAM at $6000 and reads it back, then counts frames in its NMI
; handler. No Cx4 data file is needed.
;
; Work RAM:
;   $7E:0020       $A5 once the chip talk is done
;   $7E:0030       NMI handler runs (16-bit)
;   $7E:0040-0047  the HG51B program as read back from the Cx4's RAM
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
    MARK_DONE_AND_IDLE

nmi:
    NMI_COUNTING_HANDLER $30

.segment "DATA1"
.include "coproc_cx4.inc"

SNES_VECTORS reset, nmi
