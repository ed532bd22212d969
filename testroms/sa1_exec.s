; sa1_exec: an SA-1 board (cartridge kind 7) with 128 KiB of ROM and 8 KiB
; of BW-RAM on which both processors run and talk through the SA-1's
; registers, with interrupts in both directions.
;
; The main CPU points CRV and CIV at the SA-1 program below, enables the
; SA-1's IRQ to it (SIE), opens I-RAM, releases the SA-1 with message 3 in
; CCNT and waits with I clear. The SA-1 reads the message from CFR, uses
; the arithmetic unit (a product, a quotient, a cumulative sum) and the bit
; reader, runs a ROM-to-I-RAM DMA whose DMA IRQ its own handler takes,
; converts a 2 bpp bitmap row by row through the bitmap register file
; (type-2 conversion), points SIV at the main CPU's handler and raises the
; IRQ to the main CPU with message 5 in SCNT. The main CPU's handler
; (reached through SIV, not the ROM's IRQ vector) copies I-RAM $3000-$305F
; to work RAM and acknowledges through SIC.
;
; Work RAM of a good run (values worked out by hand):
;   $7E:0010       01  IRQs from the SA-1 taken through SIV
;   $7E:0011       05  message in SFR when it was taken
;   $7E:0012       00  IRQs that came through the ROM's vector
;   $7E:0030       NMI handler runs (16-bit)
;   $7E:0100       03  the main CPU's message, read by the SA-1 from CFR
;   $7E:0101-0105  48 F4 FF FF 00  MR of -3 x 1,000 (-3,000 as 32 bits)
;   $7E:0106-010A  FC FF 01 00 00  MR of -7 / 2: remainder 1, quotient -4
;   $7E:010B-010F  FF FF 00 00 00  MR of 256 x 256 + (-1 x 1), summed
;   $7E:0110       00  OF of that sum
;   $7E:0111-0116  A5 3C CA 03 3C 0F  bit reader over A5 3C F0 81: VDP low
;                  and high, 4 bits on, both again, 4 more (one byte on),
;                  then a 2-bit step without auto-increment
;   $7E:0120-0127  11 22 33 44 55 66 77 88  the SA-1's DMA from ROM
;   $7E:0128       5D  the SA-1's DMA IRQ handler ran
;   $7E:0140-014F  15 33 95 33 15 B3 95 B3 55 33 D5 33 55 B3 D5 B3
;                  the 2 bpp tile of rows y: pixels y & 3, y >> 2, 2, 3,
;                  0, 1, 2, 3
.include "snes.inc"

COPROCESSOR_HEADER "SA1 EXEC TEST", $23, $3, $5, $07, $03, $00, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS     ; A 8-bit, X/Y 16-bit
    lda #<sa1_reset
    sta CRVL
    lda #>sa1_reset
    sta CRVH
    lda #<sa1_irq
    sta CIVL
    lda #>sa1_irq
    sta CIVH
    lda #$20
    sta CCNT                ; held in reset
    lda #$80
    sta SIE                 ; the SA-1's IRQ to the main CPU enabled
    stz BMAPS
    sta SBWE
    lda #$FF
    sta SIWP
    lda #$80
    sta NMITIMEN
    lda #$03
    sta CCNT                ; released, message 3
    cli
forever:
    wai
    bra forever

; Reached through SIV while the SA-1 selects it.
sa1_message_irq:
    rep #$30
    .a16
    .i16
    pha
    phx
    sep #$20
    .a8
    lda SFR
    and #$0F
    sta $11
    ldx #$0000
copy_iram:
    lda $3000, x
    sta $0100, x
    inx
    cpx #$0060
    bne copy_iram
    lda #$80
    sta SIC                 ; acknowledged
    inc $10
    rep #$30
    .a16
    plx
    pla
    rti

; The ROM's IRQ vector: must not be used while SIV is selected.
rom_irq:
    sep #$20
    .a8
    inc $12
    lda #$80
    sta SIC
    rti

nmi:
    NMI_COUNTING_HANDLER $30

; ---------------------------------------------------------------- SA-1

    .a8
    .i8
sa1_reset:
    clc
    xce
    sep #$30
    lda #$FF
    sta CIWP                ; I-RAM open to the SA-1
    lda CFR
    and #$0F
    sta $3000               ; message from the main CPU

    ; -3 x 1,000
    stz MCNT
    lda #$FD
    sta MAL
    lda #$FF
    sta MAH
    lda #$E8
    sta MBL
    lda #$03
    sta MBH
    ldx #0
mul_out:
    lda MR, x
    sta $3001, x
    inx
    cpx #5
    bne mul_out

    ; -7 / 2
    lda #$01
    sta MCNT
    lda #$F9
    sta MAL
    lda #$FF
    sta MAH
    lda #$02
    sta MBL
    stz MBH
    ldx #0
div_out:
    lda MR, x
    sta $3006, x
    inx
    cpx #5
    bne div_out

    ; 256 x 256 + (-1 x 1)
    lda #$02
    sta MCNT                ; cumulative sum; MR cleared
    stz MAL
    lda #$01
    sta MAH
    stz MBL
    sta MBH
    lda #$FF
    sta MAL
    sta MAH
    lda #$01
    sta MBL
    stz MBH
    ldx #0
sum_out:
    lda MR, x
    sta $300B, x
    inx
    cpx #5
    bne sum_out
    lda OF
    sta $3010

    ; Bit reader over bit_data
    lda #<bit_data
    sta VDAL
    lda #>bit_data
    sta VDAM
    stz VDAH                ; bank $00; bit offset 0
    lda #$84
    sta VBD                 ; 4 bits, auto-increment
    lda VDPL
    sta $3011
    lda VDPH                ; then 4 bits on
    sta $3012
    lda VDPL
    sta $3013
    lda VDPH                ; 4 more: one byte on, offset 0
    sta $3014
    lda VDPL
    sta $3015
    lda #$02
    sta VBD                 ; 2 bits, moved once now
    lda VDPL
    sta $3016

    ; ROM -> I-RAM DMA of 8 bytes; its IRQ goes to sa1_irq
    lda #$20
    sta CIE                 ; DMA IRQ enabled
    cli
    lda #$80
    sta DCNT                ; DMA on, ROM -> I-RAM
    lda #<dma_data
    sta SDAL
    lda #>dma_data
    sta SDAM
    stz SDAH
    lda #$08
    sta DTCL
    stz DTCH
    lda #$20
    sta DDAL
    lda #$30
    sta DDAM                ; DDA $3020: runs now
    nop
    nop
    sei

    ; Type-2 conversion, 2 bpp, into I-RAM $3040
    lda #$A0
    sta DCNT                ; DMA on, character conversion, type 2
    lda #$02
    sta CDMA                ; 2 bpp
    lda #$40
    sta DDAL
    lda #$30
    sta DDAM
    ldx #0
bitmap_rows:
    txa
    and #$0F
    tay                     ; even rows BRF 0-7, odd rows BRF 8-15
    lda pixels, x
    sta BRF, y
    inx
    cpx #64
    bne bitmap_rows
    stz DCNT

    ; Tell the main CPU through its SIV handler, message 5
    lda #<sa1_message_irq
    sta SIVL
    lda #>sa1_message_irq
    sta SIVH
    lda #$C5
    sta SCNT
sa1_done:
    wai
    bra sa1_done

; The SA-1's IRQ handler (CIV): the DMA's end.
sa1_irq:
    pha
    lda #$5D
    sta $3028
    lda #$20
    sta CIC                 ; DMA IRQ acknowledged
    pla
    rti

bit_data:
    .byte $A5, $3C, $F0, $81
dma_data:
    .byte $11, $22, $33, $44, $55, $66, $77, $88
; Row y: y & 3, y >> 2, 2, 3, 0, 1, 2, 3
pixels:
    .byte 0, 0, 2, 3, 0, 1, 2, 3
    .byte 1, 0, 2, 3, 0, 1, 2, 3
    .byte 2, 0, 2, 3, 0, 1, 2, 3
    .byte 3, 0, 2, 3, 0, 1, 2, 3
    .byte 0, 1, 2, 3, 0, 1, 2, 3
    .byte 1, 1, 2, 3, 0, 1, 2, 3
    .byte 2, 1, 2, 3, 0, 1, 2, 3
    .byte 3, 1, 2, 3, 0, 1, 2, 3

SNES_VECTORS reset, nmi, rom_irq
