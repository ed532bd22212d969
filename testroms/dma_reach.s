; dma_reach: what the A bus of a DMA cannot reach, and HDMA ending a general
; DMA on its own channel. Forced blank throughout.
;
; A bus (channel 0, each one $420B start):
;   1. 4 bytes from A $00:2138 to B $FF, then $AA/$55 stored at VRAM word 0
;      and read back: the reads of $2138-$213B moved no PPU address.
;   2. 4 bytes from the fixed A address $00:2180 to B $FF over work RAM
;      $7E:2000 = 00 11 22 33 44, then one CPU read of $2180: the WRAM port
;      address did not move.
;   3. 2 bytes from B $34 (the multiplier's low byte, $2A) into A $00:2118:
;      VRAM word 0 keeps $55AA.
;   4. 2 bytes from B $34 into A $00:4315: channel 1's byte count keeps
;      $3412.
; HDMA, channel 1 in mode 0 to $2132 over lines 0-224 (a repeat table):
;   5. At the timer IRQ of line 100, $420B starts channel 1 itself with a
;      byte count of 0; the line after the start and the count are kept.
;   6. The table address again and a count of $1234; at line 205 $420B
;      starts channels 0 and 1, channel 0 moving $3000 bytes of ROM from
;      $00:8000 to VRAM from word 0: channel 1 is ended before it starts.
;
; Work RAM:
;   $7E:0040-$0041  VRAM word 0 after case 1 ($AA, $55)
;   $7E:0042        the $2180 read of case 2 ($00)
;   $7E:0043-$0044  VRAM word 0 after case 3 ($AA, $55)
;   $7E:0045-$0046  $4315/$4316 after case 4 ($12, $34)
;   $7E:0050        the beam line after the start of case 5 (16-bit)
;   $7E:0052        channel 1's byte count after case 5 (16-bit)
;   $7E:0054        channel 1's byte count after case 6 (16-bit, $1234)
;   $7E:0056        channel 0's byte count after case 6 (16-bit, 0)
;   $7E:0020        $A5 when done
.include "snes.inc"

LOROM_HEADER "DMA REACH TEST", $20, $05, $00

; VRAM word 0 read through the data ports into two bytes of work RAM (the
; address steps after the high byte).
.macro READ_VRAM_WORD_0 low, high
    ldx #0
    stx VMADDL              ; loads the read buffer
    lda RDVRAML
    sta low
    lda RDVRAMH
    sta high
.endmacro

.segment "CODE"
reset:
    SNES_INIT_REGISTERS

    ; 1. A bus on the PPU's read ports
    lda #$80
    sta VMAIN               ; VRAM address steps after the high byte
    ldx #0
    stx VMADDL
    stz DMAP0               ; A to B, mode 0, stepping up
    lda #$FF
    sta BBAD0
    ldx #RDOAM
    stx A1T0L
    stz A1B0
    ldx #4
    stx DAS0L
    lda #$01
    sta MDMAEN
    lda #$AA
    sta VMDATAL
    lda #$55
    sta VMDATAH
    READ_VRAM_WORD_0 $40, $41

    ; 2. A bus on the WRAM port
    ldx #0
fill:
    lda wram_bytes,x
    sta f:$7E2000,x
    inx
    cpx #5
    bne fill
    ldx #$2000
    stx WMADDL
    stz WMADDH
    lda #$08                ; A to B, mode 0, fixed A address
    sta DMAP0
    lda #$FF
    sta BBAD0
    ldx #WMDATA
    stx A1T0L
    stz A1B0
    ldx #4
    stx DAS0L
    lda #$01
    sta MDMAEN
    lda WMDATA
    sta $42

    ; 3. B to A into the VRAM data port
    lda #$2A
    sta M7A
    stz M7A                 ; M7A = $002A
    lda #$01
    sta M7B                 ; MPYL = $2A
    ldx #0
    stx VMADDL
    lda #$80                ; B to A, mode 0
    sta DMAP0
    lda #<MPYL
    sta BBAD0
    ldx #VMDATAL
    stx A1T0L
    stz A1B0
    ldx #2
    stx DAS0L
    lda #$01
    sta MDMAEN
    READ_VRAM_WORD_0 $43, $44

    ; 4. B to A into a DMA register
    ldx #$3412
    stx DAS1L               ; $4315 = $12, $4316 = $34
    ldx #DAS1L
    stx A1T0L
    ldx #2
    stx DAS0L
    lda #$01
    sta MDMAEN
    lda DAS1L
    sta $45
    lda DAS1H
    sta $46

    ; 5. HDMA channel 1 started as a general DMA at line 100
    stz DMAP1               ; mode 0, direct table
    lda #<COLDATA
    sta BBAD1
    ldx #.loword(colour_table)
    stx A1T1L
    lda #.bankbyte(colour_table)
    sta A1B1
    ldx #0
    stx DAS1L
    lda #$02
    sta HDMAEN
    ldx #100
    stx VTIMEL
    lda #$20                ; vertical timer IRQ only; I stays set
    sta NMITIMEN
    wai
    lda TIMEUP              ; acknowledge
    lda #$02
    sta MDMAEN
    lda SLHV                ; latch the counters
    lda STAT78              ; reset the counters' read order
    lda OPVCT
    sta $50
    lda OPVCT
    and #$01
    sta $51
    ldx DAS1L
    stx $52

    ; 6. channels 0 and 1 at line 205, channel 1 set up as before
    ldx #.loword(colour_table)
    stx A1T1L
    ldx #$1234
    stx DAS1L
    ldx #0
    stx VMADDL
    lda #$01                ; A to B, mode 1: $2118, $2119
    sta DMAP0
    lda #<VMDATAL
    sta BBAD0
    ldx #$8000
    stx A1T0L
    stz A1B0
    ldx #$3000
    stx DAS0L
    ldx #205
    stx VTIMEL
    wai
    lda TIMEUP
    lda #$03
    sta MDMAEN
    ldx DAS1L
    stx $54
    ldx DAS0L
    stx $56
    stz NMITIMEN
    stz HDMAEN
    lda #$A5
    sta $20
forever:
    wai
    bra forever

wram_bytes:
    .byte $00, $11, $22, $33, $44

; Lines 0-224: 127 lines, then 98, one byte each, then the end.
colour_table:
    .byte $80 | 127
.repeat 127, i
    .byte $E0 | (i & $1F)
.endrepeat
    .byte $80 | 98
.repeat 98, i
    .byte $40 | (i & $1F)
.endrepeat
    .byte 0

SNES_VECTORS reset
