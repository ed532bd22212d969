; tone: the main CPU uploads a sound program and a BRR sample through the
; sound unit's boot ROM (spc_tone.inc); voice 0 then plays a steady square
; tone with a period of 64 output samples.
;
; Work RAM:
;   $7E:0010  1 once the sound program was started
.include "snes.inc"
.include "spc_tone.inc"

LOROM_HEADER "TONE TEST", $20, $05, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    SPC_TONE_UPLOAD
    lda #1
    sta $10
done:
    bra done

.segment "RODATA"
    SPC_TONE_IMAGE

SNES_VECTORS reset
