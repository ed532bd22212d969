; coproc_dsp1: a DSP-1 board on the LoROM map (cartridge kind 5: NEC DSP
; coprocessor nibble 0, chips 3, map mode $20 = speed 2, map 0) with 32 KiB
; of ROM. The 65816 side reads the status register ($00:7000) before and
; after writing a command byte to the data register ($00:6000), then counts
; frames in its NMI handler. No firmware file is needed.
;
; Work RAM:
;   $7E:0020  $A5 once the chip talk is done
;   $7E:0030  NMI handler runs (16-bit)
;   $7E:0040  status before the command byte (bit 7 RQM: ready)
;   $7E:0041  status after it
.include "snes.inc"

COPROCESSOR_HEADER "COPROC DSP1 TEST", $20, $0, $3, $05, $00, $00, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    lda DSP_STATUS
    sta $40
    stz DSP_DATA            ; command $00 (multiply)
    lda DSP_STATUS
    sta $41
    MARK_DONE_AND_IDLE

nmi:
    NMI_COUNTING_HANDLER $30

SNES_VECTORS reset, nmi
