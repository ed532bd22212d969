; bridge_run: routines for the interpreter bridge's run loop and scheduler.
; A table of 16-bit routine addresses opens the ROM at $00:8000 (file offset
; 0), in the order of the routine numbers below, so that tests find each
; routine without a label file. Every routine runs in bank $00 (or its
; FastROM mirror in bank $80); the tests set the register widths the
; routines are assembled for (8-bit A and index unless said).
.include "snes.inc"

LOROM_HEADER "BRIDGE RUN TEST", $20, $05, $00

.segment "CODE"
    .addr reset             ;  0 reset: init, then wait for interrupts
    .addr quiet_poll        ;  1 polls a work-RAM byte that never changes
    .addr busy_write        ;  2 writes work RAM on every iteration
    .addr straight_line     ;  3 three NOPs
    .addr timing            ;  4 LDA $2140 / LDA $7E0000 / LDA $4016 / NOP
    .addr const_poll        ;  5 polls the low mirror with constant registers
    .addr joy_wait          ;  6 waits for a button in $4218/$4219
    .addr sched_entry       ;  7 calls native_callee, then stops
    .addr yield_point       ;  8 the scheduler's yield PC
    .addr nested_body       ;  9 sets the yield flag ($30), then goes to the yield PC
    .addr native_callee     ; 10 stands for a routine with native code
    .addr deadline_entry    ; 11 calls native_deadline
    .addr deadline_resume   ; 12 where the deadline unwind resumes
    .addr native_deadline   ; 13 stands for a routine with native code
    .addr plain_call        ; 14 calls native_inline with two inline bytes
    .addr native_inline     ; 15 stands for a routine with native code
    .addr irq_handler       ; 16 counts in $40, returns with RTI
    .addr spin              ; 17 branches to itself
    .addr flag_spin         ; 18 LDA $0030 / BNE back to itself
    .addr wai_loop          ; 19 the reset code's wait loop
    .addr count_loop        ; 20 a branch taken 1,000 times, then RTS
    .addr store_and_return  ; 21 LDA #$42 / STA $31 / RTS
    .addr push_spin         ; 22 pushes A, then branches to itself

reset:
    SNES_INIT
wai_loop:
    wai
    bra wai_loop

    .a8
    .i8
quiet_poll:
    lda f:$7E0010
    beq quiet_poll
    stp

busy_write:
    inc $20
    bra busy_write

straight_line:
    nop
    nop
    nop
    stp

timing:
    lda $2140
    lda f:$7E0000
    lda $4016
    nop
    stp

const_poll:
    lda $10
    beq const_poll
    stp

joy_wait:
    lda JOY1L
    bne joy_done
    lda JOY1H
    beq joy_wait
joy_done:
    stp

sched_entry:
    jsl native_callee
    stp
yield_point:
    nop
    stp
nested_body:
    lda #$01
    sta $30
    jmp yield_point
native_callee:
    stp

deadline_entry:
    jsl native_deadline
    stp
deadline_resume:
    nop
    stp
native_deadline:
    stp

plain_call:
    jsl native_inline
    .byte $EA, $EA          ; inline arguments the native callee consumes
    lda #$42
    rts
native_inline:
    rtl                     ; interpreted when no native code stands in

irq_handler:
    inc $40
    rti

spin:
    bra spin

flag_spin:
    lda a:$0030
    bne flag_spin
    stp

count_loop:
    rep #$10
    .i16
    ldx #1001
count_next:
    dex
    bne count_next
    sep #$10
    .i8
    rts

store_and_return:
    lda #$42
    sta $31
    rts

push_spin:
    pha
push_spin_loop:
    bra push_spin_loop

SNES_VECTORS reset
