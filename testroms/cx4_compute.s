; cx4_compute: a Cx4 board (kind 4, sub-type $10) whose HG51B program
; (cx4_compute.hg51b, in bank $01) computes four values from the chip's data
; ROM into the Cx4's RAM and halts with the IRQ. The 65816 side points the
; program cache at the program, starts it at PB 0, PC 0 and waits; its IRQ
; handler copies the results from the window to work RAM and acknowledges
; the IRQ through $7F51. The data ROM is the chip's own synthesis: no file.
;
; Work RAM:
;   $7E:0020       $A5 once the IRQ handler has copied the results
;   $7E:0021       IRQ handler runs
;   $7E:0030       NMI handler runs (16-bit)
;   $7E:0040-004B  00 00 10  05 00 01  FE FF FF  F7 08 00 (see the program)
;   $7E:004C       Cx4 status in the handler: $02 (halted, I flag)
;   $7E:004D       Cx4 status after $7F51: $00
.include "snes.inc"

COPROCESSOR_HEADER "CX4 COMPUTE TEST", $20, $F, $3, $07, $00, $33, $10

RESULT_BYTES = 12

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    ; The chip reads the program over its bus at the program's LoROM address.
    lda #<cx4_compute_start
    sta $7F49
    lda #>cx4_compute_start
    sta $7F4A
    lda #^cx4_compute_start
    sta $7F4B
    stz $7F4D           ; start PB 0
    stz $7F4E
    stz $7F51           ; IRQ enabled
    lda #$80
    sta NMITIMEN
    cli
    stz $7F4F           ; start PC 0: the chip runs
forever:
    wai
    bra forever

irq:
    rep #$10
    sep #$20
    ldx #$0000
copy:
    lda $6000, x
    sta $40, x
    inx
    cpx #RESULT_BYTES
    bne copy
    lda $7F53
    sta $4C
    lda #$01
    sta $7F51           ; IRQ off: clears the I flag and the line
    lda $7F53
    sta $4D
    inc $21
    lda #$A5
    sta $20
    rti

nmi:
    NMI_COUNTING_HANDLER $30

.segment "DATA1"
.include "cx4_compute.inc"

SNES_VECTORS reset, nmi, irq
