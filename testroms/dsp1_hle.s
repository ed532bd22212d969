; dsp1_hle: a DSP-1 board (cartridge kind 5, as dsp1_command) run with no
; firmware file anywhere, so the chip's firmware-free mode answers. The
; 65816 side waits on the status register's RQM bit before every command
; byte and every 16-bit word (low byte first), sends four commands and
; keeps the answers:
;   $00 multiply $C000 x $3000            -> $E800
;   $10 inverse of $3000 x 2^5            -> $5556, $FFFD (2/3 x 2^-3)
;   $02 projection: base (0, 0, 0), base-to-eye 1,000, eye-to-screen 256,
;       azimuth 0, zenith $2000 (45 degrees)
;                                          -> $0000, $FF00, $0000, $0002
;   $06 the point (0, 590, 526), 64 above the screen centre (0, 526, 526)
;                                          -> $0000, $0037, $0138
; Then it counts frames in its NMI handler.
;
; Work RAM (16-bit words little-endian):
;   $7E:0020  $A5 once the chip talk is done
;   $7E:0030  NMI handler runs (16-bit)
;   $7E:0040  the $00 answer
;   $7E:0042  the $10 answers (2 words)
;   $7E:0046  the $02 answers (4 words)
;   $7E:004E  the $06 answers (3 words)
;   $7E:0054  status after the last answer ($84: waiting for a command)
.include "snes.inc"

COPROCESSOR_HEADER "DSP1 HLE TEST", $20, $0, $3, $05, $00, $00, $00

.macro COMMAND value
    DSP_WAIT_FOR_REQUEST
    lda #value
    sta DSP_DATA
.endmacro

.macro SEND word
    DSP_WAIT_FOR_REQUEST
    lda #<(word)
    sta DSP_DATA
    lda #>(word)
    sta DSP_DATA
.endmacro

.macro ANSWER address
    DSP_WAIT_FOR_REQUEST
    lda DSP_DATA
    sta address
    lda DSP_DATA
    sta address + 1
.endmacro

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    COMMAND $00
    SEND $C000
    SEND $3000
    ANSWER $40

    COMMAND $10
    SEND $3000
    SEND $0005
    ANSWER $42
    ANSWER $44

    COMMAND $02
    SEND 0                  ; base point X, Y, Z
    SEND 0
    SEND 0
    SEND 1000               ; base to eye
    SEND 256                ; eye to screen
    SEND $0000              ; azimuth
    SEND $2000              ; zenith
    ANSWER $46
    ANSWER $48
    ANSWER $4A
    ANSWER $4C

    COMMAND $06
    SEND 0
    SEND 590
    SEND 526
    ANSWER $4E
    ANSWER $50
    ANSWER $52

    DSP_WAIT_FOR_REQUEST
    sta $54
    lda #$A5
    sta $20
    NMI_ON_AND_IDLE

nmi:
    NMI_COUNTING_HANDLER $30

SNES_VECTORS reset, nmi
