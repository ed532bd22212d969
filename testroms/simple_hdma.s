; simple_hdma: HDMA tables for a draw step that walks them in software, each
; rewriting the backdrop colour (CGRAM colour 0, channel 0 in mode 3:
; $2121, $2121, $2122, $2122); nothing but the backdrop is shown. The
; scenario is the byte at $7E:0030 when the program starts (power-on work
; RAM is zero; a boot poke chooses another):
;
;   0  a direct table in ROM: a repeating entry $83 (colours 1, 2, 3 on
;      lines 0-2), a single entry $03 (colour 4 on line 3, held on lines 4
;      and 5) and $01 (colour 5 on line 6), then the end. Channel 1 points
;      its table at $00:4300, the I/O area, in mode 0 towards INIDISP:
;      no table is there, so the channel must stay silent.
;   1  an indirect table in work RAM (copied to $00:1000, the low mirror),
;      its data in bank $7E ($7E:1100): $02 (colour 6 on line 0, held on
;      line 1), $81 (colour 7 on line 2), then the end.
;   2  the V-IRQ at line 100: a direct table writes colour 8 on line 0 and
;      holds it for 100 lines, colour 9 on line 100 and colour 10 on line
;      101; the IRQ handler writes colour 11 and counts its runs.
;   3  as 2, but the main code clears I and counts in a busy loop instead
;      of waiting, so the timer IRQ also interrupts it while it runs.
;
; Otherwise the main code keeps I set and waits in WAI; the NMI handler
; counts.
;
; Work RAM:
;   $7E:0030  scenario
;   $7E:0040  IRQ handler runs
;   $7E:0041  NMI handler runs
;   $7E:0042  busy-loop rounds (scenario 3)
.include "snes.inc"

LOROM_HEADER "SIMPLE HDMA TEST", $20, $05, $00

COLOUR1  = $001F
COLOUR2  = $03E0
COLOUR3  = $7C00
COLOUR4  = $03FF
COLOUR5  = $7FE0
COLOUR6  = $7C1F
COLOUR7  = $0010
COLOUR8  = $0200
COLOUR9  = $4000
COLOUR10 = $0008
COLOUR11 = $7FFF

WRAM_TABLE = $1000
WRAM_DATA  = $1100

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    stz TM                  ; only the backdrop
    lda #$03                ; mode 3: $2121, $2121, $2122, $2122
    sta DMAP0
    lda #<CGADD
    sta BBAD0
    lda $30
    cmp #1
    beq indirect_scenario
    cmp #2
    bcs irq_scenario
    ldx #.loword(direct_table)
    stx A1T0L
    stz A1B0
    stz DMAP1               ; mode 0 towards INIDISP
    stz BBAD1
    ldx #$4300
    stx A1T1L
    stz A1B1
    lda #$03
    bra enable
indirect_scenario:
    ldx #0
copy:
    lda wram_table, x
    sta WRAM_TABLE, x
    lda wram_data, x
    sta WRAM_DATA, x
    inx
    cpx #8
    bne copy
    lda #$43                ; indirect, mode 3
    sta DMAP0
    ldx #WRAM_TABLE
    stx A1T0L
    stz A1B0                ; $00:1000 is work RAM
    lda #$7E
    sta DASB0
    lda #$01
    bra enable
irq_scenario:
    ldx #.loword(irq_table)
    stx A1T0L
    stz A1B0
    ldx #100
    stx VTIMEL
    lda #$01
enable:
    sta HDMAEN
    lda #$0F
    sta INIDISP
    lda $30
    cmp #2
    bcc nmi_only
    lda #$A0                ; NMI and the vertical timer IRQ
    bra timers
nmi_only:
    lda #$80
timers:
    sta NMITIMEN
    lda $30
    cmp #3
    beq busy
forever:
    wai
    bra forever
busy:
    cli
busy_round:
    inc $42
    bra busy_round

nmi:
    sep #$20
    pha
    lda RDNMI
    inc $41
    pla
    rti

irq:
    sep #$20
    pha
    lda TIMEUP
    stz CGADD
    lda #<COLOUR11
    sta CGDATA
    lda #>COLOUR11
    sta CGDATA
    inc $40
    pla
    rti

direct_table:
    .byte $83
    .byte 0, 0
    .word COLOUR1
    .byte 0, 0
    .word COLOUR2
    .byte 0, 0
    .word COLOUR3
    .byte $03
    .byte 0, 0
    .word COLOUR4
    .byte $01
    .byte 0, 0
    .word COLOUR5
    .byte 0

wram_table:
    .byte $02
    .word WRAM_DATA
    .byte $81
    .word WRAM_DATA + 4
    .byte 0, 0
wram_data:
    .byte 0, 0
    .word COLOUR6
    .byte 0, 0
    .word COLOUR7

irq_table:
    .byte 100
    .byte 0, 0
    .word COLOUR8
    .byte $01
    .byte 0, 0
    .word COLOUR9
    .byte $01
    .byte 0, 0
    .word COLOUR10
    .byte 0

SNES_VECTORS reset, nmi, irq
