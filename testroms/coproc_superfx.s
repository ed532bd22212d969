; coproc_superfx: a SuperFX board (cartridge kind 3: coprocessor nibble 1)
; with 128 KiB of ROM and 32 KiB of GSU RAM. The GSU program of
; coproc_superfx.gsu lies in bank $01; the 65816 side copies it into the
; GSU's cache RAM ($3100), reads the cache back into work RAM, writes and
; reads back R0, then counts frames in its NMI handler.
;
; Work RAM:
;   $7E:0010-0011  R0 as read back from $3000/$3001 after writing $BEEF
;   $7E:0020       $A5 once the chip talk is done
;   $7E:0030       NMI handler runs (16-bit)
;   $7E:0040-0048  the GSU program as read back from the cache
.include "snes.inc"

COPROCESSOR_HEADER "COPROC SUPERFX TEST", $20, $1, $5, $07, $05, $00, $00

PROGRAM_LENGTH = coproc_superfx_end - coproc_superfx_start

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    ldx #$0000
copy:
    lda f:coproc_superfx_start, x
    sta $3100, x
    inx
    cpx #PROGRAM_LENGTH
    bne copy
    ldx #$0000
read_back:
    lda $3100, x
    sta $40, x
    inx
    cpx #PROGRAM_LENGTH
    bne read_back
    lda #$EF
    sta $3000
    lda #$BE
    sta $3001
    lda $3000
    sta $10
    lda $3001
    sta $11
    MARK_DONE_AND_IDLE

nmi:
    NMI_COUNTING_HANDLER $30

.segment "DATA1"
.include "coproc_superfx.inc"

SNES_VECTORS reset, nmi
