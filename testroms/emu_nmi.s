; emu_nmi: the main code stays in emulation mode and runs in bank $80 while
; NMIs interrupt its WAI loop, so the interrupt frame must keep both S and
; the program bank.
;
; Work RAM:
;   $7E:0010  S (low byte) after the latest wake-up
;   $7E:0011  program bank after the latest wake-up
;   $7E:0012  wake-ups
;   $7E:0013  S (low byte) inside the latest NMI handler
;   $7E:0014  NMI handler runs
.include "snes.inc"

LOROM_HEADER "EMULATION NMI TEST", $20, $05, $00

.segment "CODE"
reset:
    sei
    ldx #$FF
    txs
    lda #$8F
    sta INIDISP             ; forced blank
    jml $800000 | in_bank_80
in_bank_80:
    lda #$80
    sta NMITIMEN
forever:
    wai
    tsx
    stx $10
    phk
    pla
    sta $11
    inc $12
    bra forever

nmi:
    tsx
    stx $13
    lda RDNMI
    inc $14
    rti

SNES_VECTORS reset, nmi
