; dsp1_min: an 8,192-byte DSP-1 firmware file built from dsp1_min.upd
; (program) and the data words below (data ROM entries 0-3). Tests copy it
; into a temporary folder; nothing here stands for the real firmware.
.segment "PROGRAM"
.include "dsp1_min.inc"

.segment "DATA"
    .word $0001, $7FFF, $8000, $FFFF
