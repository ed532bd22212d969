; tone_gain_only: the square tone of spc_tone.inc on voice 1, keyed on with
; only its volumes, pitch, source and GAIN written after the sound unit's
; reset: ADSR1 and ADSR2 keep their reset value 0, so GAIN rules the
; envelope, and GAIN $7F sets the level to 2,032 from the key-on on.
;
; The sound program (at $0200) writes its register table, then copies the
; voice's ENVX (register $18) to port 0 for ever; the main CPU keeps the
; port's byte in work RAM.
;
; Work RAM:
;   $7E:0010  1 once the sound program was started
;   $7E:0011  port 0: voice 1's ENVX, $7F (2,032 >> 4) once the voice plays
.include "snes.inc"
.include "spc_tone.inc"

LOROM_HEADER "TONE GAIN ONLY TEST", $20, $05, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    SPC_TONE_UPLOAD
    lda #1
    sta $10
watch:
    lda APUIO0
    sta $11
    bra watch

.segment "RODATA"
spc_tone_image:
    ; SPC700 code, assembled by hand, for audio RAM $0200.
    .byte $CD, $00              ; $0200 MOV X, #0
    .byte $F5, $1A, $02         ; $0202 MOV A, !$021A+X
    .byte $C4, $F2              ; $0205 MOV $F2, A
    .byte $3D                   ; $0207 INC X
    .byte $F5, $1A, $02         ; $0208 MOV A, !$021A+X
    .byte $C4, $F3              ; $020B MOV $F3, A
    .byte $3D                   ; $020D INC X
    .byte $C8, (regs_end - regs) ; $020E CMP X, #pairs x 2
    .byte $D0, $F0              ; $0210 BNE $0202
    .byte $8F, $18, $F2         ; $0212 MOV $F2, #$18 (voice 1 ENVX)
    .byte $FA, $F3, $F4         ; $0215 MOV $F4, $F3
    .byte $2F, $F8              ; $0218 BRA $0212
regs:                           ; $021A: S-DSP register, value
    .byte $6C, $20              ; FLG: reset and mute off, echo writes off
    .byte $5D, $03              ; DIR: directory at $0300
    .byte $10, $7F, $11, $7F    ; voice 1 volume left, right
    .byte $12, $00, $13, $04    ; voice 1 pitch $0400
    .byte $14, $00              ; source 0
    .byte $17, $7F              ; GAIN: direct, level 2,032 (ADSR1 untouched)
    .byte $0C, $7F, $1C, $7F    ; main volume left, right
    .byte $2C, $00, $3C, $00    ; echo volume 0
    .byte $4C, $02              ; KON: voice 1
regs_end:
    SPC_TONE_SAMPLE

SNES_VECTORS reset
