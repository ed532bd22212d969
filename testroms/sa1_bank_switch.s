; sa1_bank_switch: an SA-1 board (held in reset) whose main CPU runs code in
; bank $C0 and switches that bank's ROM megabyte (CXB) under its own feet,
; twice in one straight run of instructions: the routine at $C0:8000 in
; megabyte 0 selects megabyte 1 and goes on with the instruction after the
; store, which is now megabyte 1's; that one counts, selects megabyte 0
; again and goes on in megabyte 0, which counts and returns. Every other
; byte around the path is a STP, so a CPU that kept running the old
; megabyte's bytes stops. The routine runs 600 times, 50 a frame.
;
; Work RAM of a good run:
;   $7E:0020       $A5 once the 600 runs are done
;   $7E:0030       NMI handler runs (16-bit)
;   $7E:0050       $58: 600 counts in megabyte 1
;   $7E:0051       $58: 600 counts in megabyte 0 after the switch back
;   $7E:0070       $0258: runs done (16-bit)
.include "snes.inc"

COPROCESSOR_HEADER "SA1 BANK SWITCH TEST", $23, $3, $5, $0C, $00, $00, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    lda #$20
    sta CCNT                ; SA-1 held in reset
    stz CXB                 ; megabyte 0 in banks $C0-$CF
    lda #$80
    sta NMITIMEN
    cli
round:
    jsl $C08000
    NEXT_ROUND $70, 600, 50, round, done
done:
    MARK_DONE_AND_IDLE

nmi:
    NMI_COUNTING_HANDLER $30

; $C0:8000 in megabyte 0 (file $8000) and in megabyte 1 (file $108000).
.segment "MARK0"
    .byte $A9, $01          ; 8000 LDA #$01
    .byte $8D, $20, $22     ; 8002 STA CXB          ; megabyte 1 from here
    .byte $DB, $DB, $DB     ; 8005 (megabyte 1's)
    .byte $DB, $DB          ; 8008
    .byte $E6, $51          ; 800A INC $51
    .byte $6B               ; 800C RTL
    .byte $DB, $DB, $DB

.segment "MARK1"
    .byte $DB, $DB          ; 8000 (megabyte 0's)
    .byte $DB, $DB, $DB     ; 8002
    .byte $E6, $50          ; 8005 INC $50
    .byte $9C, $20, $22     ; 8007 STZ CXB          ; megabyte 0 from here
    .byte $DB, $DB          ; 800A (megabyte 0's)
    .byte $DB               ; 800C
    .byte $DB, $DB, $DB

; Megabytes 2 and 3 are not used: a STP where the routine would start.
.segment "MARK2"
    .byte $DB
.segment "MARK3"
    .byte $DB

SNES_VECTORS reset, nmi
