; dsp1_multiply: an 8,192-byte DSP-1 firmware file built from
; dsp1_multiply.upd (program) and the data word below (data ROM entry 0,
; the offset added to every answer). Tests point QUARNEL_DSP1_ROM at it;
; nothing here stands for the real firmware. Its first word is an LD (top
; bits 11), which marks the file as stored low byte first.
.segment "PROGRAM"
.include "dsp1_multiply.inc"

.segment "DATA"
    .word $0100
