; nmi_counter: the NMI handler counts frames into work RAM while the main
; code waits in WAI.
;
; Work RAM:
;   $7E:0010  NMI handler runs (16-bit)
;   $7E:0012  starts at the reset vector (16-bit)
; Neither is cleared by the program: power-on clears work RAM, and a restart
; without a power cycle keeps counting.
.include "snes.inc"

LOROM_HEADER "NMI COUNTER TEST", $20, $05, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    rep #$20
    .a16
    inc $12
    sep #$20
    .a8
    NMI_ON_AND_IDLE

nmi:
    NMI_COUNTING_HANDLER $10

SNES_VECTORS reset, nmi
