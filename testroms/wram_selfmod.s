; wram_selfmod: code in work RAM that is rewritten while it runs and between
; its runs. A routine copied to $7E:1000 is called 600 times each through
; the low mirror (JSL $00:1000) and through bank $7E (JSL $7E:1000), 50
; calls of each a frame. Inside a run it stores into the immediate of its
; next instruction and turns a STP just ahead of itself into a NOP; between
; runs the main loop rewrites one of its instructions through bank $7E,
; INC $66 before the call through the mirror and DEC $67 before the one
; through bank $7E, and puts the STP back.
;
; Work RAM of a good run:
;   $7E:0020       $A5 once the 600 rounds are done
;   $7E:0030       NMI handler runs (16-bit)
;   $7E:0064       $AE: twice the last round's low byte ($57), through the
;                  rewritten immediate
;   $7E:0066       $58: 600 INCs by the rewritten instruction
;   $7E:0067       $A8: 600 DECs by it (-600)
;   $7E:0068       $B0: 1,200 runs past the rewritten STP
;   $7E:0070       $0258: rounds done (16-bit)
.include "snes.inc"

LOROM_HEADER "WRAM SELFMOD TEST", $20, $05, $00

ROUTINE = $1000             ; in the low mirror; also $7E:1000
SLOT    = ROUTINE + $0A     ; the instruction the main loop rewrites

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    COPY_CODE_TO_WRAM routine, routine_end, $7E0000 + ROUTINE
round:
    lda #$E6                ; INC $66
    sta f:$7E0000 + SLOT
    lda #$66
    sta f:$7E0000 + SLOT + 1
    lda #$DB
    sta f:$7E0000 + ROUTINE + $11
    jsl ROUTINE             ; $00:1000, the low mirror
    lda #$C6                ; DEC $67
    sta f:$7E0000 + SLOT
    lda #$67
    sta f:$7E0000 + SLOT + 1
    lda #$DB
    sta f:$7E0000 + ROUTINE + $11
    jsl $7E0000 + ROUTINE
    NEXT_ROUND $70, 600, 50, round, done
done:
    MARK_DONE_AND_IDLE

; Copied to ROUTINE; run with A 8-bit, DB = $00 and D = $0000.
routine:
    .byte $A5, $70          ; 1000 LDA $70          ; the round's low byte
    .byte $8D, $07, $10     ; 1002 STA $1007        ; the ADC's immediate
    .byte $18               ; 1005 CLC
    .byte $69, $00          ; 1006 ADC #$00         ; rewritten just above
    .byte $85, $64          ; 1008 STA $64
    .byte $EA, $EA          ; 100A rewritten by the main loop
    .byte $A9, $EA          ; 100C LDA #$EA         ; NOP
    .byte $8D, $11, $10     ; 100E STA $1011        ; the STP ahead
    .byte $DB               ; 1011 STP              ; a NOP by now
    .byte $E6, $68          ; 1012 INC $68
    .byte $6B               ; 1014 RTL
routine_end:

nmi:
    NMI_COUNTING_HANDLER $30

SNES_VECTORS reset, nmi
