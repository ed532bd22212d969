; decode_changes: straight runs of instructions whose bytes or whose
; decoding change in the middle of the run, 600 rounds of 50 a frame.
; - A routine copied to $7E:1100 starts a general DMA into the three bytes
;   just after its own STA $420B. The main loop puts STPs there before every
;   call, and the DMA puts INC $63 / NOP there in even rounds and DEC $64 /
;   NOP in odd ones.
; - A routine in ROM is called with 8-bit A and with 16-bit A. Its first
;   bytes decode as LDA #$01 / INC A / INC A or as LDA #$1A01 / INC A, and
;   further on REP and SEP change the width of the ADC immediates after them.
; - A straight run in ROM goes into emulation mode with XCE and back, with
;   the same index-register bytes after each switch and after REP #$10.
; - A straight run in the FastROM banks turns FastROM on through MEMSEL and
;   off again, so that the ROM bytes after each write take the new speed.
;
; Work RAM of a good run:
;   $7E:0020       $A5 once the 600 rounds are done
;   $7E:0030       NMI handler runs (16-bit)
;   $7E:0063       $2C: 300 INCs put there by DMA
;   $7E:0064       $D4: 300 DECs put there by DMA (-300)
;   $7E:0065       $58: 600 runs past the DMA's bytes
;   $7E:0066       $0014: the ROM routine entered with 8-bit A (16-bit)
;   $7E:0068       $1A13: the ROM routine entered with 16-bit A (16-bit)
;   $7E:006A       $08: LDX #$07 / INX in emulation mode
;   $7E:006B       $09: LDX #$07 / INX / INX in native mode with 8-bit X
;   $7E:006C       $E808: the same bytes with 16-bit X (16-bit)
;   $7E:006E       $58: 600 runs of the FastROM switch
;   $7E:0070       $0258: rounds done (16-bit)
.include "snes.inc"

LOROM_HEADER "DECODE CHANGES TEST", $20, $05, $00

ROUTINE = $7E1100           ; work RAM, called with JSL
TARGET  = ROUTINE + 5       ; the three bytes the routine's DMA writes

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    COPY_CODE_TO_WRAM routine, routine_end, ROUTINE
round:
    ; DMA into the routine's own next bytes.
    lda #$DB                ; STP
    sta f:TARGET
    sta f:TARGET + 1
    sta f:TARGET + 2
    stz DMAP0               ; A to B, one register, incrementing
    lda #<WMDATA
    sta BBAD0
    ldx #.loword(TARGET)
    stx WMADDL
    stz WMADDH              ; $7E:xxxx
    ldx #.loword(even_bytes)
    lda $70                 ; the round's low byte
    lsr
    bcc even
    ldx #.loword(odd_bytes)
even:
    stx A1T0L
    stz A1B0
    ldx #$0003
    stx DAS0L
    jsl ROUTINE

    ; One routine, two decodings.
    rep #$20
    .a16
    lda #$0000
    ldx #$0000
    sep #$20
    .a8
    jsr modal               ; 8-bit A
    rep #$20
    .a16
    lda #$0000
    ldx #$0002
    jsr modal               ; 16-bit A
    sep #$20
    .a8

    ; Emulation mode and back in one straight run, the NMI off meanwhile.
    stz NMITIMEN
    rep #$20
    .a16
    tsc
    sta $7A
    sep #$20
    .a8
    sec
    xce                     ; emulation: 8-bit A and X/Y
    .byte $A2, $07, $E8     ; LDX #$07 / INX
    .byte $86, $6A          ; STX $6A
    clc
    xce                     ; native, still 8-bit A and X/Y
    .byte $A2, $07, $E8, $E8 ; LDX #$07 / INX / INX
    .byte $86, $6B          ; STX $6B
    rep #$10
    .i16
    .byte $A2, $07, $E8, $E8 ; LDX #$E807 / INX
    stx $6C
    rep #$20
    .a16
    lda $7A
    tcs
    sep #$20
    .a8
    lda #$80
    sta NMITIMEN

    ; FastROM on and off in the FastROM banks.
    jml fast_run | $800000
back:
    NEXT_ROUND $70, 600, 50, round, done
done:
    MARK_DONE_AND_IDLE

fast_run:                   ; run at $80:xxxx
    lda #$01
    sta MEMSEL              ; the next bytes at 6 clocks
    inc $6E
    nop
    stz MEMSEL              ; and at 8 again
    nop
    jml back

; Entered with A = 0 and X the offset of its result.
modal:
    .byte $A9, $01, $1A, $1A ; LDA #$01 / INC A / INC A, or LDA #$1A01 / INC A
    clc
    rep #$20
    .byte $69, $10, $00     ; ADC #$0010
    sep #$20
    .byte $69, $01          ; ADC #$01
    rep #$20
    .a16
    sta $66, x
    sep #$20
    .a8
    rts

even_bytes:
    .byte $E6, $63, $EA     ; INC $63 / NOP
odd_bytes:
    .byte $C6, $64, $EA     ; DEC $64 / NOP

; Copied to ROUTINE; run with A 8-bit, DB = $00 and D = $0000.
routine:
    .byte $A9, $01          ; 1100 LDA #$01
    .byte $8D, $0B, $42     ; 1102 STA $420B        ; DMA into the next bytes
    .byte $DB, $DB, $DB     ; 1105 STPs until the DMA lands
    .byte $E6, $65          ; 1108 INC $65
    .byte $6B               ; 110A RTL
routine_end:

nmi:
    NMI_COUNTING_HANDLER $30

SNES_VECTORS reset, nmi
