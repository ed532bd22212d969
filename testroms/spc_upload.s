; spc_upload: the main CPU uploads a small sound program through the sound
; unit's boot ROM, starts it and keeps the value the program computes.
;
; Protocol (the boot ROM's): wait for $AA/$BB on ports 0/1; destination to
; ports 2/3, a nonzero byte to port 1, $CC to port 0, wait for the echo;
; then each byte on port 1 with its index on port 0, waiting for the echo
; of the index; finally the entry address on ports 2/3, 0 on port 1 and the
; index + 2 on port 0, which the boot ROM echoes before it jumps.
;
; The sound program adds 10 + 9 + ... + 1 and writes the sum ($37) to port
; 2, then $5A to port 3.
;
; Work RAM:
;   $7E:0010  stage: 1 boot ROM ready, 2 program started, 3 result kept
;   $7E:0011  port 2 as read once port 3 showed $5A
.include "snes.inc"

LOROM_HEADER "SPC UPLOAD TEST", $20, $05, $00

SPC_DESTINATION = $0300

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
wait_ready:
    lda APUIO0
    cmp #$AA
    bne wait_ready
    lda APUIO1
    cmp #$BB
    bne wait_ready
    lda #1
    sta $10

    lda #<SPC_DESTINATION
    sta APUIO2
    lda #>SPC_DESTINATION
    sta APUIO3
    lda #$01
    sta APUIO1
    lda #$CC
    sta APUIO0
wait_cc:
    cmp APUIO0
    bne wait_cc

    ldx #$0000
send:
    lda spc_program, x
    sta APUIO1
    txa
    sta APUIO0
wait_echo:
    cmp APUIO0
    bne wait_echo
    inx
    cpx #spc_program_end - spc_program
    bne send

    lda #<SPC_DESTINATION
    sta APUIO2
    lda #>SPC_DESTINATION
    sta APUIO3
    stz APUIO1
    txa
    clc
    adc #2
    sta APUIO0
wait_start:
    cmp APUIO0
    bne wait_start
    lda #2
    sta $10

wait_marker:
    lda APUIO3
    cmp #$5A
    bne wait_marker
    lda APUIO2
    sta $11
    lda #3
    sta $10
done:
    bra done

; SPC700 code, assembled by hand, for audio RAM $0300.
spc_program:
    .byte $8D, $0A          ; $0300 MOV Y, #10
    .byte $E8, $00          ; $0302 MOV A, #0
    .byte $CB, $20          ; $0304 MOV $20, Y
    .byte $60               ; $0306 CLRC
    .byte $84, $20          ; $0307 ADC A, $20
    .byte $FE, $F9          ; $0309 DBNZ Y, $0304
    .byte $C4, $F6          ; $030B MOV $F6, A
    .byte $8F, $5A, $F7     ; $030D MOV $F7, #$5A
    .byte $2F, $FE          ; $0310 BRA $0310
spc_program_end:

SNES_VECTORS reset
