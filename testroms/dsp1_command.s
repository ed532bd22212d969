; dsp1_command: a DSP-1 board (cartridge kind 5, as coproc_dsp1) whose
; chip runs a firmware file. With QUARNEL_DSP1_ROM naming dsp1_multiply.bin
; the 65816 side sends command $00 with the words $4000 and $3000 and reads
; the answer ((a x b) >> 15) + $0100 = $1800 + $0100 = $1900, waiting on
; the status register's RQM bit before each transfer. Then it counts frames
; in its NMI handler.
;
; Work RAM:
;   $7E:0020  $A5 once the chip talk is done
;   $7E:0030  NMI handler runs (16-bit)
;   $7E:0040  status when the chip first asks for a command ($84: RQM, DRC)
;   $7E:0041  status when it asks for the first word ($80: RQM, 16-bit)
;   $7E:0042  the answer (16-bit): $1900 with the firmware
;   $7E:0044  status just after the answer was read ($84: the firmware has
;             gone round and asks for the next command)
;
; Without a firmware file the firmware-free mode computes the command:
; the answer reads $1800 and the statuses are as above.
.include "snes.inc"

COPROCESSOR_HEADER "DSP1 COMMAND TEST", $20, $0, $3, $05, $00, $00, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    DSP_WAIT_FOR_REQUEST
    sta $40
    stz DSP_DATA            ; command $00
    DSP_WAIT_FOR_REQUEST
    sta $41
    stz DSP_DATA            ; a = $4000, low byte first
    lda #$40
    sta DSP_DATA
    DSP_WAIT_FOR_REQUEST
    stz DSP_DATA            ; b = $3000
    lda #$30
    sta DSP_DATA
    DSP_WAIT_FOR_REQUEST
    lda DSP_DATA            ; the answer, low byte first
    sta $42
    lda DSP_DATA
    sta $43
    lda DSP_STATUS
    sta $44
    MARK_DONE_AND_IDLE

nmi:
    NMI_COUNTING_HANDLER $30

SNES_VECTORS reset, nmi
