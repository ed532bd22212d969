#!/usr/bin/env python3
"""Assembles coprocessor programs that ca65 cannot: GSU (SuperFX), HG51B (Cx4)
and uPD77C25 (DSP-1) code, written in a small assembly language and emitted
as ca65 `.byte` lines that a test cartridge includes.

    chip_asm.py CHIP SOURCE OUTPUT.inc
    chip_asm.py CHIP --hex < SOURCES

CHIP is gsu, hg51b or upd77c25. With --hex the sources come on standard
input, separated by lines holding only `---`; each is assembled on its own
and printed as one line of hex bytes, the image from chip address 0 to its
last byte (gaps left by .org are zero), so tests can run chip code without
a cartridge. The source has one statement per line:

    ; comment
    label:                      a chip address (counted in the chip's units)
    name = expression           a constant
    .org expression             the chip address of the next statement
    .db expression, ...         raw bytes
    .dw expression, ...         raw words of the chip's width (GSU 16-bit,
                                HG51B 16-bit, uPD77C25 24-bit), little-endian
    mnemonic operands           one instruction of the chip (tables below)

GSU: the documented mnemonics with registers rN, immediates #n, memory
operands (rN) or (address); branches take a label (the displacement counts
from the byte after it); `move rd, rs` and `moves rd, rs` are WITH+TO and
WITH+FROM. HG51B: `jmp`/`jz`/`jc`/`jn`/`jv`/`call`... target[, far];
`ld a|mdr|mar|p, #byte` and `ld a|mdr|mar, register`; `st register`;
ALU forms `add`, `sub`, `subr`, `cmp`, `cmpr`, `and`, `or`, `xor`, `xnor`
with a register number or #byte and an optional shift 0, 1, 8 or 16;
`wait`, `ret`, `incmar`, `clear`, `halt`, `nop` ($0000), `xchg g`; `ld p, g` (P := GPR
g); `mul register|#byte`; `shr`, `asr`, `ror`, `shl` by a register's
value or #n; `sxb`, `sxw` (sign-extend A's low byte or word);
`skipv|skipc|skipz|skipn bit` (skip the next word when the flag equals
bit); `rdram k, a|#byte` and `wrram k, a|#byte` (RAM data byte k from or
to RAM[A] or RAM[byte + DPR]); `rdrom a|#index`; `ldpl #byte`, `ldph
#byte` (P's low or high byte); `stmdr register` (register := MDR). uPD77C25: `ld #imm,
destination`; jumps by condition name to a label; `op`/`rt` with an
optional source, destination pair and keys alu=, p=, acc=, dpl=, dph=,
rpdec=.

Expressions are Python integer expressions over numbers ($1F, 0x1F, %101,
31), constants and labels. Registers are written r0..r15. Every label is
also emitted as a ca65 label `<prefix><label>:` in front of its bytes (the
prefix is the source file's stem and an underscore), so the 65816 side can
find chip code in ROM.

The uPD77C25 words are emitted low byte first, the byte order that the
DSP-1 loader calls little-endian when the first word is an LD (top bits 11)
or its low byte is below $C0.
"""

import os
import re
import sys


class AsmError(Exception):
    pass


def number(text):
    text = text.strip()
    if text.startswith('$'):
        return int(text[1:], 16)
    if text.startswith('%'):
        return int(text[1:], 2)
    return int(text, 0)


def evaluate(expr, symbols):
    expr = re.sub(r'\$([0-9A-Fa-f]+)', lambda m: str(int(m.group(1), 16)), expr)
    expr = re.sub(r'%([01]+)', lambda m: str(int(m.group(1), 2)), expr)
    try:
        return int(eval(expr, {'__builtins__': {}}, dict(symbols)))
    except NameError as e:
        raise AsmError(f'unknown symbol in "{expr}": {e}')
    except SyntaxError:
        raise AsmError(f'bad expression "{expr}"')


def register(text):
    m = re.fullmatch(r'r(\d+)', text.strip().lower())
    if not m or int(m.group(1)) > 15:
        raise AsmError(f'expected a register r0..r15, got "{text}"')
    return int(m.group(1))


def immediate(text, symbols):
    text = text.strip()
    if not text.startswith('#'):
        raise AsmError(f'expected an immediate #value, got "{text}"')
    return evaluate(text[1:], symbols)


def memory(text, symbols):
    text = text.strip()
    if not (text.startswith('(') and text.endswith(')')):
        raise AsmError(f'expected a memory operand (address), got "{text}"')
    return evaluate(text[1:-1], symbols)


def check(value, bits, what, signed=False):
    """The value in `bits` bits; a signed field also takes negative values."""
    low = -(1 << (bits - 1)) if signed else 0
    if not low <= value < (1 << bits):
        raise AsmError(f'{what} {value} does not fit {bits} bits')
    return value & ((1 << bits) - 1)


# ---------------------------------------------------------------- GSU
# Byte-coded; ALT1/ALT2/ALT3 prefixes are $3D/$3E/$3F.
ALT = {0: [], 1: [0x3D], 2: [0x3E], 3: [0x3F]}

GSU_PLAIN = {  # mnemonic: (alt, opcode)
    'stop': (0, 0x00), 'nop': (0, 0x01), 'cache': (0, 0x02), 'lsr': (0, 0x03),
    'rol': (0, 0x04), 'loop': (0, 0x3C), 'alt1': (0, 0x3D), 'alt2': (0, 0x3E),
    'alt3': (0, 0x3F), 'plot': (0, 0x4C), 'rpix': (1, 0x4C), 'swap': (0, 0x4D),
    'color': (0, 0x4E), 'cmode': (1, 0x4E), 'not': (0, 0x4F), 'merge': (0, 0x70),
    'sbk': (0, 0x90), 'sex': (0, 0x95), 'asr': (0, 0x96), 'div2': (1, 0x96),
    'ror': (0, 0x97), 'lob': (0, 0x9E), 'fmult': (0, 0x9F), 'lmult': (1, 0x9F),
    'hib': (0, 0xC0), 'getc': (0, 0xDF), 'ramb': (2, 0xDF), 'romb': (3, 0xDF),
    'getb': (0, 0xEF), 'getbh': (1, 0xEF), 'getbl': (2, 0xEF), 'getbs': (3, 0xEF),
}
GSU_BRANCH = {'bra': 0x05, 'bge': 0x06, 'blt': 0x07, 'bne': 0x08, 'beq': 0x09, 'bpl': 0x0A,
              'bmi': 0x0B, 'bcc': 0x0C, 'bcs': 0x0D, 'bvc': 0x0E, 'bvs': 0x0F}
# mnemonic: (alt for a register, alt for #n or None, base opcode, lowest n, highest n)
GSU_NIBBLE = {
    'to': (0, None, 0x10, 0, 15), 'with': (0, None, 0x20, 0, 15), 'from': (0, None, 0xB0, 0, 15),
    'add': (0, 2, 0x50, 0, 15), 'adc': (1, 3, 0x50, 0, 15), 'sub': (0, 2, 0x60, 0, 15),
    'sbc': (1, None, 0x60, 0, 15), 'cmp': (3, None, 0x60, 0, 15), 'and': (0, 2, 0x70, 1, 15),
    'bic': (1, 3, 0x70, 1, 15), 'mult': (0, 2, 0x80, 0, 15), 'umult': (1, 3, 0x80, 0, 15),
    'or': (0, 2, 0xC0, 1, 15), 'xor': (1, 3, 0xC0, 1, 15), 'inc': (0, None, 0xD0, 0, 14),
    'dec': (0, None, 0xE0, 0, 14), 'jmp': (0, None, 0x90, 8, 13), 'ljmp': (1, None, 0x90, 8, 13),
}
GSU_MEM = {'stw': (0, 0x30, 11), 'stb': (1, 0x30, 11), 'ldw': (0, 0x40, 11), 'ldb': (1, 0x40, 11)}


def gsu_nibble(name, n, lowest, highest):
    if not lowest <= n <= highest:
        raise AsmError(f'{name} takes n {lowest}..{highest}, got {n}')
    return n


def encode_gsu(op, args, symbols, address):
    if op in GSU_PLAIN:
        alt, code = GSU_PLAIN[op]
        return ALT[alt] + [code]
    if op in GSU_BRANCH:
        # The displacement counts from the byte after it (the delay slot).
        target = evaluate(args[0], symbols)
        return [GSU_BRANCH[op], check(target - (address + 2), 8, 'branch distance', True)]
    if op in GSU_NIBBLE:
        alt, alt_imm, base, lowest, highest = GSU_NIBBLE[op]
        if args[0].strip().startswith('#'):
            if alt_imm is None:
                raise AsmError(f'{op} has no immediate form')
            return ALT[alt_imm] + [base | gsu_nibble(op, immediate(args[0], symbols), lowest, 15)]
        return ALT[alt] + [base | gsu_nibble(op, register(args[0]), lowest, highest)]
    if op in GSU_MEM:
        alt, base, highest = GSU_MEM[op]
        text = args[0].strip()
        if not (text.startswith('(') and text.endswith(')')):
            raise AsmError(f'{op} takes (rN)')
        return ALT[alt] + [base | gsu_nibble(op, register(text[1:-1]), 0, highest)]
    if op == 'link':
        return [0x90 | gsu_nibble(op, immediate(args[0], symbols), 1, 4)]
    if op == 'move':  # move rd, rs = WITH rs; TO rd
        return [0x20 | register(args[1]), 0x10 | register(args[0])]
    if op == 'moves':  # moves rd, rs = WITH rd; FROM rs
        return [0x20 | register(args[0]), 0xB0 | register(args[1])]
    if op == 'ibt':
        return [0xA0 | register(args[0]), check(immediate(args[1], symbols), 8, 'ibt value', True)]
    if op == 'iwt':
        value = check(immediate(args[1], symbols), 16, 'iwt value', True)
        return [0xF0 | register(args[0]), value & 0xFF, value >> 8]
    if op in ('lm', 'sm'):
        reg_arg, mem_arg = (args[0], args[1]) if op == 'lm' else (args[1], args[0])
        value = check(memory(mem_arg, symbols), 16, f'{op} address')
        return ALT[1 if op == 'lm' else 2] + [0xF0 | register(reg_arg), value & 0xFF, value >> 8]
    if op in ('lms', 'sms'):
        reg_arg, mem_arg = (args[0], args[1]) if op == 'lms' else (args[1], args[0])
        value = memory(mem_arg, symbols)
        if value & 1 or not 0 <= value <= 0x1FE:
            raise AsmError(f'{op} takes an even address $000..$1FE, got {value}')
        return ALT[1 if op == 'lms' else 2] + [0xA0 | register(reg_arg), value >> 1]
    raise AsmError(f'unknown GSU instruction "{op}"')


# ---------------------------------------------------------------- HG51B
# 16-bit words: group in bits 15-10, shift select s in bits 9-8 (A shifted
# left by 0, 1, 8 or 16), byte or register in bits 7-0.
HG_SHIFT = {0: 0, 1: 1, 8: 2, 16: 3}
HG_FLAG_JUMPS = {'jmp': 0x0800, 'jz': 0x0C00, 'jc': 0x1000, 'jn': 0x1400, 'jv': 0x1800,
                 'call': 0x2800, 'callz': 0x2C00, 'callc': 0x3000, 'calln': 0x3400,
                 'callv': 0x3800}
HG_PLAIN = {'wait': 0x1C00, 'ret': 0x3C00, 'incmar': 0x4000, 'clear': 0xF800, 'halt': 0xFC00,
            'sxb': 0x5900, 'sxw': 0x5A00, 'nop': 0x0000}
# mnemonic: register form, immediate form (no shift select)
HG_UNARY = {'mul': (0x9800, 0x9C00), 'shr': (0xC000, 0xC400), 'asr': (0xC800, 0xCC00),
            'ror': (0xD000, 0xD400), 'shl': (0xD800, 0xDC00)}
HG_SKIPS = {'skipv': 0x2400, 'skipc': 0x2500, 'skipz': 0x2600, 'skipn': 0x2700}
# mnemonic: through A, through #byte + DPR (RAM data byte k in bits 9-8)
HG_RAM = {'rdram': (0x6800, 0x6C00), 'wrram': (0xE800, 0xEC00)}
# mnemonic: register form, immediate form (both take an optional shift)
HG_ALU = {'cmpr': (0x4800, 0x4C00), 'cmp': (0x5000, 0x5400), 'add': (0x8000, 0x8400),
          'subr': (0x8800, 0x8C00), 'sub': (0x9000, 0x9400), 'xnor': (0xA000, 0xA400),
          'xor': (0xA800, 0xAC00), 'and': (0xB000, 0xB400), 'or': (0xB800, 0xBC00)}
HG_LD_REG = {'a': 0x6000, 'mdr': 0x6100, 'mar': 0x6200}
HG_LD_IMM = {'a': 0x6400, 'mdr': 0x6500, 'mar': 0x6600, 'p': 0x6700}


def hg_shift(args):
    """The optional second operand: A shifted left by 0, 1, 8 or 16."""
    if len(args) < 2:
        return 0
    shift = number(args[1])
    if shift not in HG_SHIFT:
        raise AsmError(f'shift must be 0, 1, 8 or 16, got {shift}')
    return HG_SHIFT[shift] << 8


def encode_hg51b(op, args, symbols, address):
    if op in HG_PLAIN:
        return HG_PLAIN[op]
    if op in HG_FLAG_JUMPS:
        far = len(args) > 1 and args[1].strip().lower() == 'far'  # also PB := P
        return HG_FLAG_JUMPS[op] | (0x200 if far else 0) | check(evaluate(args[0], symbols), 8, 'target')
    if op in HG_ALU:
        reg_form, imm_form = HG_ALU[op]
        if args[0].strip().startswith('#'):
            return imm_form | hg_shift(args) | check(immediate(args[0], symbols), 8, 'immediate')
        return reg_form | hg_shift(args) | check(evaluate(args[0], symbols), 7, 'register')
    if op in HG_UNARY:
        reg_form, imm_form = HG_UNARY[op]
        if args[0].strip().startswith('#'):
            bits = 8 if op == 'mul' else 5
            return imm_form | check(immediate(args[0], symbols), bits, 'immediate')
        return reg_form | check(evaluate(args[0], symbols), 7, 'register')
    if op in HG_SKIPS:
        return HG_SKIPS[op] | check(evaluate(args[0], symbols), 1, 'flag value')
    if op in HG_RAM:
        through_a, through_dpr = HG_RAM[op]
        k = evaluate(args[0], symbols)
        if k not in (0, 1, 2):
            raise AsmError(f'{op} takes RAM data byte 0, 1 or 2, got {k}')
        if args[1].strip().lower() == 'a':
            return through_a | k << 8
        return through_dpr | k << 8 | check(immediate(args[1], symbols), 8, 'offset')
    if op == 'rdrom':  # rdrom a  or  rdrom #index
        if args[0].strip().lower() == 'a':
            return 0x7000
        return 0x7400 | check(immediate(args[0], symbols), 10, 'data ROM index')
    if op == 'ldpl':
        return 0x7C00 | check(immediate(args[0], symbols), 8, 'byte')
    if op == 'ldph':
        return 0x7D00 | check(immediate(args[0], symbols), 7, 'byte')
    if op == 'stmdr':  # register r := MDR
        return 0xE100 | check(evaluate(args[0], symbols), 7, 'register')
    if op == 'ld':  # ld a|mdr|mar|p, #byte  or  ld a|mdr|mar, register  or  ld p, g
        dest = args[0].strip().lower()
        if dest == 'p' and not args[1].strip().startswith('#'):
            return 0x6300 | check(evaluate(args[1], symbols), 4, 'GPR')
        if args[1].strip().startswith('#'):
            if dest not in HG_LD_IMM:
                raise AsmError(f'ld has no immediate form for {dest}')
            return HG_LD_IMM[dest] | check(immediate(args[1], symbols), 8, 'immediate')
        if dest not in HG_LD_REG:
            raise AsmError(f'ld has no register form for {dest}')
        return HG_LD_REG[dest] | check(evaluate(args[1], symbols), 7, 'register')
    if op == 'st':  # st register: register r := A
        return 0xE000 | check(evaluate(args[0], symbols), 7, 'register')
    if op == 'xchg':  # exchange A and GPR g
        return 0xF000 | check(evaluate(args[0], symbols), 4, 'GPR')
    raise AsmError(f'unknown HG51B instruction "{op}"')


# ---------------------------------------------------------------- uPD77C25
# 24-bit words: bits 23-22 select OP (00), RT (01), JP (10) or LD (11).
UPD_SOURCES = ['trb', 'a', 'b', 'tr', 'dp', 'rp', 'ro', 'sgn', 'dr', 'drnf', 'sr', 'sim', 'sil',
               'k', 'l', 'mem']
UPD_DESTS = ['non', 'a', 'b', 'tr', 'dp', 'rp', 'dr', 'sr', 'sol', 'som', 'k', 'klr', 'klm', 'l',
             'trb', 'mem']
UPD_JUMPS = {'jmp': 0x100, 'call': 0x140, 'jmpso': 0x000,
             'jnca': 0x080, 'jca': 0x082, 'jncb': 0x084, 'jcb': 0x086,
             'jnza': 0x088, 'jza': 0x08A, 'jnzb': 0x08C, 'jzb': 0x08E,
             'jnov0a': 0x090, 'jov0a': 0x092, 'jnov0b': 0x094, 'jov0b': 0x096,
             'jnov1a': 0x098, 'jov1a': 0x09A, 'jnov1b': 0x09C, 'jov1b': 0x09E,
             'jns0a': 0x0A0, 'js0a': 0x0A2, 'jns0b': 0x0A4, 'js0b': 0x0A6,
             'jns1a': 0x0A8, 'js1a': 0x0AA, 'jns1b': 0x0AC, 'js1b': 0x0AE,
             'jdpl0': 0x0B0, 'jdplr0': 0x0B1, 'jdplf': 0x0B2, 'jdplnf': 0x0B3,
             'jnsiak': 0x0B4, 'jsiak': 0x0B6, 'jnsoak': 0x0B8, 'jsoak': 0x0BA,
             'jnrqm': 0x0BC, 'jrqm': 0x0BE}
UPD_ALU = ['nop', 'or', 'and', 'xor', 'sub', 'add', 'sbb', 'adc', 'dec', 'inc', 'cmp', 'shr1',
           'shl1', 'shl2', 'shl4', 'xchg']
UPD_PSELECT = ['ram', 'idb', 'm', 'n']


def upd_field(table, text, what):
    name = text.strip().lower()
    if name not in table:
        raise AsmError(f'unknown {what} "{text}" (one of {", ".join(table)})')
    return table.index(name)


def encode_upd77c25(op, args, symbols, address):
    if op == 'ld':  # ld #imm16, destination
        value = check(immediate(args[0], symbols), 16, 'immediate', True)
        return 3 << 22 | value << 6 | upd_field(UPD_DESTS, args[1], 'destination')
    if op in UPD_JUMPS:
        target = 0 if op == 'jmpso' else check(evaluate(args[0], symbols), 11, 'target')
        return 2 << 22 | UPD_JUMPS[op] << 13 | target << 2
    if op in ('op', 'rt'):
        # op|rt [source, destination] [key=value ...]: alu=, p=, acc=a|b,
        # dpl=nop|inc|dec|clr, dph=0-15, rpdec=0|1
        word = (1 if op == 'rt' else 0) << 22
        keys = {}
        plain = []
        for arg in re.split(r'[,\s]+', ' '.join(args)):
            if '=' in arg:
                key, value = arg.split('=', 1)
                keys[key.strip().lower()] = value.strip()
            elif arg.strip():
                plain.append(arg)
        if plain:
            if len(plain) != 2:
                raise AsmError(f'{op} takes a source and a destination')
            word |= upd_field(UPD_SOURCES, plain[0], 'source') << 4
            word |= upd_field(UPD_DESTS, plain[1], 'destination')
        word |= upd_field(UPD_ALU, keys.get('alu', 'nop'), 'ALU function') << 16
        word |= upd_field(UPD_PSELECT, keys.get('p', 'ram'), 'P select') << 20
        word |= upd_field(['a', 'b'], keys.get('acc', 'a'), 'accumulator') << 15
        word |= upd_field(['nop', 'inc', 'dec', 'clr'], keys.get('dpl', 'nop'), 'DP low') << 13
        word |= check(evaluate(keys.get('dph', '0'), symbols), 4, 'DP high XOR') << 9
        word |= check(evaluate(keys.get('rpdec', '0'), symbols), 1, 'RP decrement') << 8
        return word
    raise AsmError(f'unknown uPD77C25 instruction "{op}"')


# ---------------------------------------------------------------- driver
CHIPS = {  # name: (encoder, bytes per word, emits words rather than bytes)
    'gsu': (encode_gsu, 2, False),
    'hg51b': (encode_hg51b, 2, True),
    'upd77c25': (encode_upd77c25, 3, True),
}


def split_operands(text):
    parts, depth, current = [], 0, ''
    for ch in text:
        if ch == '(':
            depth += 1
        elif ch == ')':
            depth -= 1
        if ch == ',' and depth == 0:
            parts.append(current)
            current = ''
        else:
            current += ch
    if current.strip():
        parts.append(current)
    return [p.strip() for p in parts]


def statements(lines):
    for number_, raw in enumerate(lines, 1):
        line = raw.split(';', 1)[0].strip()
        while True:
            m = re.match(r'([A-Za-z_]\w*):\s*(.*)$', line)
            if not m:
                break
            yield number_, raw, 'label', m.group(1), []
            line = m.group(2)
        if not line:
            continue
        m = re.match(r'([A-Za-z_]\w*)\s*=\s*(.+)$', line)
        if m:
            yield number_, raw, 'const', m.group(1), [m.group(2)]
            continue
        head, _, rest = line.partition(' ')
        yield number_, raw, 'op', head.lower(), split_operands(rest)


def assemble(chip, lines):
    encode, word_bytes, word_coded = CHIPS[chip]
    unit = word_bytes if word_coded else 1  # bytes per address step

    def size_of(name, args, symbols, address):
        if name == '.db':
            return len(args)
        if name == '.dw':
            return len(args) * word_bytes
        result = encode(name, args, symbols, address)
        return word_bytes if word_coded else len(result)

    # Pass 1 places the labels; a label not placed yet stands in as the
    # current address (sizes never depend on label values).
    labels = [name for _, _, kind, name, _ in statements(lines) if kind == 'label']
    symbols, address = {}, 0
    for number_, raw, kind, name, args in statements(lines):
        try:
            if kind == 'label':
                if name in symbols:
                    raise AsmError(f'label "{name}" defined twice')
                symbols[name] = address
            elif kind == 'const':
                symbols[name] = evaluate(args[0], symbols)
            elif name == '.org':
                address = evaluate(args[0], symbols)
            else:
                provisional = {label: address for label in labels}
                provisional.update(symbols)
                address += size_of(name, args, provisional, address) // unit
        except AsmError as e:
            raise AsmError(f'line {number_}: {e}')
    # Pass 2 emits.
    out, address = [], 0
    for number_, raw, kind, name, args in statements(lines):
        try:
            if kind == 'label':
                out.append(('label', name))
                continue
            if kind == 'const':
                continue
            if name == '.org':
                address = evaluate(args[0], symbols)
                continue
            if name == '.db':
                data = [check(evaluate(a, symbols), 8, 'byte', True) for a in args]
            elif name == '.dw':
                data = []
                for a in args:
                    value = check(evaluate(a, symbols), word_bytes * 8, 'word', True)
                    data += [(value >> (8 * i)) & 0xFF for i in range(word_bytes)]
            else:
                encoded = encode(name, args, symbols, address)
                if word_coded:
                    data = [(encoded >> (8 * i)) & 0xFF for i in range(word_bytes)]
                else:
                    data = encoded
            out.append(('bytes', data, raw.strip(), address * unit))
            address += len(data) // unit
        except AsmError as e:
            raise AsmError(f'line {number_}: {e}')
    return out


def flat_image(emitted):
    """The bytes from address 0 to the last one emitted, gaps zero."""
    image = bytearray()
    for item in emitted:
        if item[0] != 'bytes':
            continue
        start = item[3]
        if len(image) < start + len(item[1]):
            image.extend(bytes(start + len(item[1]) - len(image)))
        image[start:start + len(item[1])] = bytes(b & 0xFF for b in item[1])
    return image


def hex_main(chip):
    programs = [[]]
    for line in sys.stdin.read().splitlines():
        if line.strip() == '---':
            programs.append([])
        else:
            programs[-1].append(line)
    for number_, lines in enumerate(programs, 1):
        try:
            print(flat_image(assemble(chip, lines)).hex())
        except AsmError as e:
            sys.stderr.write(f'program {number_}: {e}\n')
            return 1
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] in CHIPS and argv[2] == '--hex':
        return hex_main(argv[1])
    if len(argv) != 4 or argv[1] not in CHIPS:
        sys.stderr.write(__doc__)
        return 2
    chip, source, output = argv[1:]
    prefix = os.path.splitext(os.path.basename(source))[0] + '_'
    with open(source, encoding='utf-8') as f:
        lines = f.read().splitlines()
    try:
        emitted = assemble(chip, lines)
    except AsmError as e:
        sys.stderr.write(f'{source}: {e}\n')
        return 1
    text = [f'; Generated by chip_asm.py ({chip}) from {os.path.basename(source)}; do not edit.']
    for item in emitted:
        if item[0] == 'label':
            text.append(f'{prefix}{item[1]}:')
        else:
            text.append('    .byte ' + ', '.join(f'${b:02X}' for b in item[1]) + f'  ; {item[2]}')
    temporary = output + '.tmp'
    with open(temporary, 'w', encoding='utf-8') as f:
        f.write('\n'.join(text) + '\n')
    os.replace(temporary, output)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
