; coverage_calls: calls and jumps to code without a native version, the kind
; of guest code coverage capture records. Once per frame, after its WAI, the
; main loop calls a ROM routine with JSL, calls a routine it copied to
; $7E:2000 with JSL, and takes an indirect JMP (a) back to the loop; the
; backdrop colour shows the ROM routine's count. After the ROM routine's
; 20th run the main loop rewrites one byte of the RAM routine, so that it
; counts into $7E:0014 from then on.
;
; Work RAM:
;   $7E:0010  runs of the ROM routine (16-bit)
;   $7E:0012  runs of the RAM routine before the rewrite (8-bit)
;   $7E:0014  runs of the RAM routine after the rewrite (8-bit)
;   $7E:0016  NMI handler runs (16-bit)
;   $7E:0020  (16-bit each, bank $00) the PCs of: the ROM routine's JSL,
;             the ROM routine, the RAM routine's JSL, the JMP (a), its target
;   $7E:2000  the RAM routine: INC $0012 (then $0014), RTL, then zeros
;             to $7E:21FF
.include "snes.inc"

LOROM_HEADER "COVERAGE CALLS TEST", $20, $05, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    ldx #$0000
clear:
    lda #$00
    cpx #ram_code_end - ram_code
    bcs :+
    lda f:ram_code, x
:   sta f:$7E2000, x
    inx
    cpx #$0200
    bne clear
    rep #$20
    .a16
    lda #.loword(rom_call)
    sta $20
    lda #.loword(counted)
    sta $22
    lda #.loword(ram_call)
    sta $24
    lda #.loword(jump)
    sta $26
    lda #.loword(jump_target)
    sta $28
    sep #$20
    .a8
    lda #$0F
    sta INIDISP             ; screen on, full brightness
    lda #$80
    sta NMITIMEN            ; NMI on
    cli
frame:
    wai
rom_call:
    jsl counted
ram_call:
    jsl $7E2000
    lda $10
    cmp #20
    bne jump
    lda #$14
    sta f:$7E2001           ; the RAM routine now counts into $14
jump:
    jmp (jump_vector)
jump_target:
    stz CGADD
    lda $10
    sta CGDATA              ; backdrop colour from the ROM routine's count
    lda $11
    sta CGDATA
    bra frame

counted:
    rep #$20
    .a16
    inc $10
    sep #$20
    .a8
    rtl

ram_code:
    .byte $EE, $12, $00     ; INC $0012
    .byte $6B               ; RTL
ram_code_end:

jump_vector:
    .word jump_target

nmi:
    NMI_COUNTING_HANDLER $16

SNES_VECTORS reset, nmi
