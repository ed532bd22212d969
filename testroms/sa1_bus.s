; sa1_bus: an SA-1 board (cartridge kind 7) with 4 MiB of ROM and 16 KiB of
; BW-RAM, driven from the main CPU alone; the SA-1 stays held in reset.
; The program checks write protection after reset, opens I-RAM page 0 with
; SIWP and BW-RAM with SBWE, maps BW-RAM blocks with BMAPS, switches ROM
; megabytes with CXB (banks $C0-$CF) and DXB (banks $20-$3F, plainly and
; with the LoROM follow flag), and leaves what it read in work RAM. The
; first byte of bank $01 + $20 x k (file k x $100000 + $8000) is $B0 + k.
;
; Work RAM of a good run:
;   $7E:0020       $A5 once the checks are done
;   $7E:0030       NMI handler runs (16-bit)
;   $7E:0040       00  I-RAM $3000 after writing $11 with SIWP 0 (dropped)
;   $7E:0041       00  BW-RAM $6000 after writing $22 with SBWE 0 (dropped)
;   $7E:0042       33  I-RAM $3000 after writing $33 with SIWP 1
;   $7E:0043       00  I-RAM $3100 after writing $44 with SIWP 1 (page 1 shut)
;   $7E:0044       55  $40:0000, written as $6000 under BMAPS 0
;   $7E:0045       66  $40:2000, written as $6000 under BMAPS 1
;   $7E:0046       55  $6000 under BMAPS 2 (wraps to block 0 in 16 KiB)
;   $7E:0047-0049  B0 B1 B3  $C0:8000 with CXB 0, 1, 3
;   $7E:004A-004C  B1 B2 B1  $21:8000 with DXB 1 plain, 2 followed, 2 plain
;   $7E:004D       00  SFR ($2300): no message, select or interrupt
.include "snes.inc"

COPROCESSOR_HEADER "SA1 BUS TEST", $23, $3, $5, $0C, $04, $00, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    sep #$20
    .a8
    lda #$20
    sta CCNT                ; SA-1 held in reset
    ; Protected after reset: both writes are dropped.
    lda #$11
    sta $3000
    lda $3000
    sta $40
    lda #$22
    sta $6000
    lda $6000
    sta $41
    ; I-RAM page 0 open, page 1 still shut.
    lda #$01
    sta SIWP
    lda #$33
    sta $3000
    lda $3000
    sta $42
    lda #$44
    sta $3100
    lda $3100
    sta $43
    ; BW-RAM open; blocks 0 and 1 through the $6000 window.
    lda #$80
    sta SBWE
    stz BMAPS
    lda #$55
    sta $6000
    lda #$01
    sta BMAPS
    lda #$66
    sta $6000
    lda f:$400000
    sta $44
    lda f:$402000
    sta $45
    lda #$02
    sta BMAPS
    lda $6000
    sta $46
    ; ROM megabytes through CXB in bank $C0.
    lda f:$C08000
    sta $47
    lda #$01
    sta CXB
    lda f:$C08000
    sta $48
    lda #$03
    sta CXB
    lda f:$C08000
    sta $49
    ; Banks $20-$3F: plain, then following DXB, then plain again.
    lda f:$218000
    sta $4A
    lda #$82
    sta DXB
    lda f:$218000
    sta $4B
    lda #$02
    sta DXB
    lda f:$218000
    sta $4C
    lda SFR
    sta $4D
    MARK_DONE_AND_IDLE

nmi:
    NMI_COUNTING_HANDLER $30

.segment "MARK0"
    .byte $B0
.segment "MARK1"
    .byte $B1
.segment "MARK2"
    .byte $B2
.segment "MARK3"
    .byte $B3

SNES_VECTORS reset, nmi
