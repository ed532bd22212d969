; jump_bank40: after the register init, moves the direct page to $2100 (PEA,
; PLD), executes a COP (its handler returns at once), then jumps to
; $40:8000, a bank where this game never runs code. On this 32 KiB LoROM
; board the bank mirrors the ROM, so without a trap the machine simply
; starts over from the reset code.
.include "snes.inc"

LOROM_HEADER "JUMP BANK40 TEST", $20, $05, $00

.segment "CODE"
reset:
    SNES_INIT_REGISTERS
    pea $2100
    pld
    cop $00
    jml $408000

SNES_VECTORS reset
