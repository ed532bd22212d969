; irq_timer: a vertical timer IRQ at line 100, first waited for with I set
; (WAI ends, no handler runs), then taken with I clear (the handler runs).
;
; Phase 1, three times: SEI, WAI; after the wake-up acknowledge the IRQ,
; latch the beam counters and keep the line. Phase 2: CLI and WAI forever;
; the handler acknowledges and counts.
;
; Work RAM:
;   $7E:0010  wake-ups after WAI with I set
;   $7E:0011  IRQ handler runs
;   $7E:0012  the beam line at the last wake-up with I set (16-bit)
.include "snes.inc"

LOROM_HEADER "IRQ TIMER TEST", $20, $05, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    ldx #100
    stx VTIMEL
    lda #$20                ; vertical timer IRQ only
    sta NMITIMEN
halted_with_i_set:
    wai
    lda TIMEUP              ; acknowledge
    lda SLHV                ; latch the counters
    lda STAT78              ; reset the counters' read order
    lda OPVCT
    sta $12
    lda OPVCT
    and #$01
    sta $13
    inc $10
    lda $10
    cmp #3
    bne halted_with_i_set
    cli
forever:
    wai
    bra forever

irq:
    pha
    lda TIMEUP              ; acknowledge
    inc $11
    pla
    rti

SNES_VECTORS reset, , irq
