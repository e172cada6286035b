#!/usr/bin/env python3
"""Writes the kept seed corpus: reply frames as the simulated terminal sends
them (register reads, exceptions, transaction blocks of both layouts, card
block acknowledgements) and bare records. Run from this folder."""
import os
import struct


def crc(data):
    c = 0xFFFF
    for b in data:
        c ^= b
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return c


def frame(address, pdu):
    body = bytes([address]) + pdu
    return body + struct.pack('<H', crc(body))


def tank(status, level, volume, temp, dens, water):
    return struct.pack('>BHihHIHH', status, level, volume, temp, dens, 0, 0, water)


def v1(n, kind=0, vehicle=1):
    return (struct.pack('>IBI', n, kind, 1709634030) + bytes.fromhex('000012AB0C7F')
            + struct.pack('>HiBBBi', 3, 4567, 2, 1, 4, 104567)
            + bytes([vehicle]) + bytes.fromhex('FFFFFFFF1A2B'))


def v2(n, kind=9):
    return (struct.pack('>IBII', n, kind, 1709634030, 1709634120) + bytes.fromhex('000012AB0C7F')
            + bytes([2]) + bytes.fromhex('FFFFFFFF1A2B')
            + struct.pack('>HiBBBii', 3, 4567, 2, 1, 4, 100000, 104567)
            + tank(1, 12345, 20000, -125, 8350, 15) + tank(2, 12000, 19955, 35, 8400, 7))


def registers(values):
    return bytes([3, 2 * len(values)]) + b''.join(struct.pack('>H', v) for v in values)


def user(sub, payload):
    return bytes([0x41, sub, len(payload)]) + payload


def write(target, name, data):
    os.makedirs(os.path.join('corpus', target), exist_ok=True)
    with open(os.path.join('corpus', target, name), 'wb') as f:
        f.write(data)


info = [1234, 2, 0x65E6, 0xF2A0] + [0] * 21 + [0x0001, 0x1170, 0, 0]
gauge = [0, 0, 0, 0, 3, 23456, 1, 0x86A0, 0xFFDD, 8123, 0, 0, 57, 0, 0, 0]
write('fuzz_sulmar_reply', 'info', b'\x01\x05' + frame(5, registers(info)))
write('fuzz_sulmar_reply', 'exception', b'\x00\x05' + frame(5, bytes([0x83, 2])))
write('fuzz_sulmar_reply', 'v1_block', b'\x00\x05' + frame(5, user(0x15, b''.join(v1(70000 + i, i % 10, i % 3) for i in range(7)))))
write('fuzz_sulmar_reply', 'v2_block', b'\x00\x05' + frame(5, user(0x16, b''.join(v2(i + 1) for i in range(3)))))
write('fuzz_sulmar_reply', 'card_ack', b'\x00\x05' + frame(5, user(0x11, b'')))
write('fuzz_sulmar_reply', 'write_echo', b'\x00\x05' + frame(5, bytes.fromhex('1000020002')))
write('fuzz_sulmar_trans', 'v1', b'\x01' + b''.join(v1(i + 1, 9, 2) for i in range(2)))
write('fuzz_sulmar_trans', 'v2', b'\x00' + v2(0xFFFFFFF0) + v2(0xFFFFFFF1, 0))
write('fuzz_sulmar_gauge', 'gauge', b'\x05' + frame(5, registers(gauge)))
write('fuzz_sulmar_gauge', 'exception', b'\x05' + frame(5, bytes([0x83, 3])))
