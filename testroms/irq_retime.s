; irq_retime: timer IRQs moved to just ahead of the beam, over and over, by
; a main loop that otherwise only touches work RAM: the case where a write
; to $4200 or $4207-$420A brings the beam's next event nearer while the
; console is up to date (the instruction just before it read or wrote an
; I/O register).
;
; Each round turns the timer IRQs off with both times at $1FF (no line
; reaches them), latches the beam, and picks a time ahead of it in one of
; five ways, by round number and 7 (0-4, then 1-3 again):
;   0  HTIME = H + 160, then the H IRQ enabled in $4200 (the enable is the
;      write that brings the IRQ near)
;   1  H IRQ on, then HTIME = H + 150
;   2  H and V IRQ on, HTIME = H + 240, then VTIME = this line (the next
;      line if H + 240 ran past the line's end)
;   3  H IRQ on, HTIME = H + 300, then HTIME = H + 200 (moved earlier)
;   4  H IRQ on, HTIME = H + 200, then HTIME = H + 300 (moved later: the
;      IRQ must not come at H + 200)
; The set-up from the latch to the last write takes most of the lead, so
; the IRQ comes a few spins after it.
; H times past the line's 340 dots wrap to the next line. The round then
; counts spins in work RAM until the IRQ handler has run. The handler
; latches the beam at once, acknowledges the IRQ, turns the timer IRQs off
; and logs the IRQ. After 2,000 rounds the program stores the done marker
; and idles with the NMI on.
;
; Work RAM:
;   $7E:0020  $A5 once all rounds ran
;   $7E:0030  rounds (16-bit)
;   $7E:0032  IRQ handler runs (16-bit)
;   $7E:0400-$07FF  a ring of 64 log records of 16 bytes, the record of
;             handler run k at (k mod 64) x 16:
;             +0 the round's way (round number and 7)
;             +1 $4211 read by the handler, bit 7 only ($80: the flag was set)
;             +2 the H time the round left in HTIME (16-bit)
;             +4 the H counter latched by the handler (16-bit)
;             +6 the V counter latched by the handler (16-bit)
;             +8 the line the IRQ was set for, $FFFF for H-only ways (16-bit)
;             +10 the spins the round counted (8-bit)
;   A good run: every record's flag is $80, the latched H lies a little
;   after the H time (the handler's first instruction latches; less than
;   64 dots), ways 2 and 6 latch the line they were set for, and every
;   round counted fewer than 10 spins (a time missed costs a line or more).
.include "snes.inc"

LOROM_HEADER "IRQ RETIME TEST", $20, $05, $00

TOTAL_ROUNDS = 2000
DOTS_PER_LINE = 340
LINES_PER_FIELD = 262

rounds      = $30           ; 16-bit
irq_runs    = $32           ; 16-bit
way         = $34           ; 16-bit
target_h    = $36           ; 16-bit
target_v    = $38           ; 16-bit
spins       = $3A
irq_seen    = $3B
latched_h   = $3C           ; 16-bit
latched_v   = $3E           ; 16-bit
irq_flag    = $40
wrapped     = $41           ; 1 when the H time ran into the next line
log         = $0400

; Latches the beam and leaves X = H + dots, wrapped to the next line past
; the line's end, and `wrapped` set to match. A 8-bit in and out.
.macro TARGET_AHEAD dots
.local no_wrap
    lda STAT78              ; reset the counters' read order
    lda SLHV
    lda OPHCT
    xba
    lda OPHCT
    and #$01
    xba
    rep #$21
    .a16
    adc #dots
    cmp #DOTS_PER_LINE
    bcc no_wrap
    sbc #DOTS_PER_LINE
no_wrap:
    tax
    sep #$20
    .a8
    lda #$00
    rol a
    sta wrapped
.endmacro

; Y = X + dots, wrapped to the next line past the line's end. A 8-bit.
.macro LATER_BY dots
.local no_wrap
    rep #$21
    .a16
    txa
    adc #dots
    cmp #DOTS_PER_LINE
    bcc no_wrap
    sbc #DOTS_PER_LINE
no_wrap:
    tay
    sep #$20
    .a8
.endmacro

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    cli
round:
    stz irq_seen
    stz spins
    ldx #$01FF
    stx HTIMEL
    stx VTIMEL
    ldy #$FFFF
    sty target_v
    rep #$20
    .a16
    lda rounds
    and #$0007
    sta way
    asl
    tax
    sep #$20
    .a8
    jmp (ways, x)

ways:
    .word way0, way1, way2, way3, way4, way1, way2, way3

way0:
    TARGET_AHEAD 160
    stx target_h
    lda #$10
    stx HTIMEL              ; the IRQ still off
    sta NMITIMEN            ; on: the IRQ now comes at H + 100
    jmp spin

way1:
    lda #$10
    sta NMITIMEN            ; on, with HTIME out of reach
    TARGET_AHEAD 150
    stx target_h
    bit TIMEUP
    stx HTIMEL
    jmp spin

way2:
    lda #$30
    sta NMITIMEN            ; on, with both times out of reach
    TARGET_AHEAD 240
    lda OPVCT               ; the line of the same latch
    xba
    lda OPVCT
    and #$01
    xba
    tay                     ; Y = this line
    lda wrapped
    beq same_line
    iny
    cpy #LINES_PER_FIELD
    bne same_line
    ldy #$0000
same_line:
    stx target_h
    sty target_v
    stx HTIMEL              ; VTIME still out of reach
    sty VTIMEL              ; brings the IRQ to this line (or the next)
    jmp spin

way3:
    lda #$10
    sta NMITIMEN
    TARGET_AHEAD 200
    stx target_h
    LATER_BY 100
    sty HTIMEL              ; H + 290 first
    stx HTIMEL              ; then H + 150
    jmp spin

way4:
    lda #$10
    sta NMITIMEN
    TARGET_AHEAD 200
    LATER_BY 100
    sty target_h
    stx HTIMEL              ; H + 150 first
    sty HTIMEL              ; then H + 290

spin:
    inc spins
    lda irq_seen
    beq spin
    rep #$20
    .a16
    inc rounds
    lda rounds
    cmp #TOTAL_ROUNDS
    sep #$20
    .a8
    beq finished
    jmp round

finished:
    MARK_DONE_AND_IDLE

irq:
    bit SLHV                ; latch the beam first
    rep #$30
    .a16
    .i16
    pha
    phx
    sep #$20
    .a8
    lda TIMEUP              ; acknowledge
    and #$80
    sta irq_flag
    stz NMITIMEN            ; timer IRQs off until the next round
    lda STAT78              ; reset the counters' read order
    lda OPHCT
    sta latched_h
    lda OPHCT
    and #$01
    sta latched_h + 1
    lda OPVCT
    sta latched_v
    lda OPVCT
    and #$01
    sta latched_v + 1
    rep #$20
    .a16
    lda irq_runs
    and #$003F
    asl
    asl
    asl
    asl
    tax
    sep #$20
    .a8
    lda way
    sta log, x
    lda irq_flag
    sta log + 1, x
    lda spins
    sta log + 10, x
    rep #$20
    .a16
    lda target_h
    sta log + 2, x
    lda latched_h
    sta log + 4, x
    lda latched_v
    sta log + 6, x
    lda target_v
    sta log + 8, x
    inc irq_runs
    sep #$20
    .a8
    lda #$01
    sta irq_seen
    rep #$30
    .a16
    plx
    pla
    rti
    .a8
    .i16

SNES_VECTORS reset, , irq
