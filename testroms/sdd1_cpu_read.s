; sdd1_cpu_read: an S-DD1 board (cartridge kind 8, 128 KiB of ROM) whose
; 65816 code takes a compressed block through the chip's CPU-read path: it
; gives channel 5 the block's source and size in $4352-$4356 (no DMA is
; started), sets the channel's bits in $4800 and $4801, and reads the block
; byte by byte with LDA long from its source address $C1:8000, which stays
; the same for every byte (the chip serves CPU reads of $8000-$FFFF in banks
; $C0-$FF). The test writes the compressed block into ROM $18000 before the
; run (the build leaves it zero).
;
; Work RAM:
;   $7E:0020       $A5 once the block is read
;   $7E:0030       NMI handler runs (16-bit)
;   $7E:0040       $4801 before the reads ($20) and $7E:0041 after them
;                  ($00: the chip cleared the channel's bit after the last
;                  byte)
;   $7E:0042       $C1:8000 read again after the block: the ROM byte there
;                  (the stream's header), no longer decompressed
;   $7E:2000-27FF  the 2,048 bytes the reads gave, in order
.include "snes.inc"

COPROCESSOR_HEADER "SDD1 CPU READ TEST", $22, $4, $3, $07, $00, $33, $00

BLOCK = 2048
SOURCE = $C18000

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    ; Channel 5's source and size, as a DMA would be given them.
    ldx #.loword(SOURCE)
    stx A1T5L
    lda #.bankbyte(SOURCE)
    sta A1B5
    ldx #BLOCK
    stx DAS5L
    lda #$20
    sta $4800
    sta $4801
    lda $4801
    sta $40

    ldx #$0000
read_block:
    lda f:SOURCE
    sta f:$7E2000, x
    inx
    cpx #BLOCK
    bne read_block

    lda $4801
    sta $41
    lda f:SOURCE
    sta $42
    MARK_DONE_AND_IDLE

nmi:
    NMI_COUNTING_HANDLER $30

SNES_VECTORS reset, nmi
