#!/usr/bin/env python3
"""Writes kat-ciphers.txt: known-answer vectors for every cipher and every mode.

This is a second, independent rendering of the plugin's ciphers and modes in plain Python
(straightforward modular arithmetic, no shortcuts), written from the cipher descriptions, not
from the C++ code. The tables are read from the C++ sources, where they are defined once.
Run from anywhere: python3 tests/data/pack_core/make_kat.py
"""
import os
import re

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..')
CIPHERS = os.path.join(ROOT, 'plugins', 'pack', 'ciphers')


def table(name, count):
    vals = [int(v, 16) for v in re.findall(r'0x([0-9A-F]{2})', open(os.path.join(CIPHERS, name)).read())]
    assert len(vals) == 256 * count
    return [vals[i * 256:(i + 1) * 256] for i in range(count)]


S1, S2 = table('TabelAM4.cpp', 2)
(T,) = table('TabelZoror.cpp', 1)
M32 = 0xFFFFFFFF

# ---------------------------------------------------------------- AM4


def mulmod(a, b, bits):
    n = 1 << bits
    a = a or n
    b = b or n
    r = (a * b) % (n + 1)
    return 0 if r == n else r


def rotl(x, n):
    n &= 31
    return ((x << n) | (x >> (32 - n))) & M32 if n else x


def rotr(x, n):
    n &= 31
    return ((x >> n) | (x << (32 - n))) & M32 if n else x


def s16(h):
    return (S1[h >> 8] << 8) | S2[h & 0xFF]


def s32(w):
    return (s16(w >> 16) << 16) | s16(w & 0xFFFF)


def r16(h):
    return ((h << 7) | (h >> 9)) & 0xFFFF


def am4_f(m, k):
    a = mulmod(m >> 16, k >> 16, 16)
    b = mulmod(m & 0xFFFF, r16(a), 16)
    t = mulmod(s16(b), k & 0xFFFF, 16)
    u = mulmod(s16(a), r16(t), 16)
    return (u << 16) | t


def words(b):
    return [int.from_bytes(b[i:i + 4], 'big') for i in range(0, 16, 4)]


def am4_schedule(key):
    s0, s1, s2, s3 = words(key[:16])
    ks = []
    for _ in range(20):
        r = (s0 << 32) | s1
        for _ in range(64):
            n = ((r >> 63) ^ (r >> 3) ^ (r >> 2) ^ r) & 1
            r = ((r << 1) | n) & ((1 << 64) - 1)
        s0, s1 = r >> 32, r & M32
        x = ((rotr(s2, 7) + s0) & M32) ^ s3
        m = mulmod(x, s1, 32)
        t3 = (s2 + m) & M32
        s2 = s32(s3)
        s3 = t3
        ks.append(s32(m))
    return ks


def am4_block(ks, blk):
    s0, s1, s2, s3 = words(blk)
    s0 = (s0 + ks[0]) & M32
    s3 = (s3 - ks[1]) & M32
    for r in range(8):
        f = am4_f(mulmod(s3, s0, 32), ks[2 + 2 * r])
        s1 ^= f
        s2 ^= f
        s0 ^= s2
        s1 = (s1 + s0) & M32
        s3 = (s3 + s2) & M32
        s1 = rotl(s1, s2)
        s3 = rotl(s3, s0)
        s0 = rotr(s0, s3)
        s2 = rotr(s2, s1)
        s0 = (s0 - s1) & M32
        s2 = (s2 - s3) & M32
        s3 ^= s1
        f = am4_f(mulmod(s0, s3, 32), ks[3 + 2 * r])
        s1 ^= f
        s2 ^= f
        if r != 7:
            s0, s1, s2, s3 = s3, s0, s1, s2
    s0 = (s0 + ks[18]) & M32
    s3 = (s3 - ks[19]) & M32
    return b''.join(w.to_bytes(4, 'big') for w in (s3, s2, s1, s0))


class AM4:
    block = 16

    def __init__(self, key):
        self.ks = am4_schedule(key)

    def enc(self, b):
        return am4_block(self.ks, b)

    def dec(self, b):
        return am4_block(self.ks[::-1], b)

# ---------------------------------------------------------------- Zoror


def z(b):
    return b or 256


def mix(a, b):
    return [sum((b[i] * a[(i + j) % 4]) % 257 for i in range(4)) % 256 for j in range(4)]


def zg(x, y):
    return mix([z(v) for v in x], [z(v) for v in y])


def zf(x, k):
    t = mix([z(T[v]) for v in x], [z(v) for v in k])
    t0, t1, t2, t3 = t
    p = ((t0 >> 4) ^ t2) & 255
    q = ((p >> 1) ^ t0) & 255
    r = ((q >> 1) ^ t3) & 255
    e = (((t0 & 1) << 1) ^ (t2 & 3)) & 255
    f = ((e << 2) ^ (t1 & 15)) & 255
    A = (f << 1) & 255
    C = ((((t2 >> 2) ^ t3) >> 1) ^ t1) >> 4
    return t, A ^ (r & 31) ^ C


def zrot(x, n):
    w = rotl(int.from_bytes(bytes(x), 'big'), n % 32)
    return list(w.to_bytes(4, 'big'))


def xor(a, b):
    return [p ^ q for p, q in zip(a, b)]


class Zoror:
    def __init__(self, key, kbits, bbits, rounds):
        self.nb = bbits // 32
        self.rounds = rounds
        self.block = bbits // 8
        count = rounds * self.nb + 2
        nk = kbits // 32
        w = [list(key[4 * i:4 * i + 4]) for i in range(nk)]
        c = [0xFF]
        for _ in range(3):
            c.append(T[c[-1]])
        for i in range(nk):
            t, v = zf(w[i], c)
            w[(i + 1) % nk] = xor(w[(i + 1) % nk], t)
            w[(i + 2) % nk] = zrot(w[(i + 2) % nk], v)
            c = [T[b] for b in w[i]]
        w.append(xor(zg(w[0], w[nk - 2]), [T[b] for b in w[nk - 2]]))
        w.append(xor(zg(w[0], w[nk]), [T[b] for b in w[nk - 1]]))
        for k in range(count - 2):
            w.append(xor(zg(w[k], w[k + nk + 1]), [T[b] for b in w[k + 1]]))
        self.ks = w[nk:]
        assert len(self.ks) == count

    def run(self, blk, d):
        ks = self.ks if d == 1 else self.ks[::-1]
        nb = self.nb
        st = [list(blk[4 * c:4 * c + 4]) for c in range(nb)]
        s = 0 if d == 1 else nb - 1
        st[s] = xor(st[s], ks[0])
        for i in range(self.rounds):
            for j in range(nb):
                c = s + d * j
                t, v = zf(st[c], ks[nb * i + 1 + j])
                st[(c + 1) % nb] = xor(st[(c + 1) % nb], t)
                st[(c + 2) % nb] = zrot(st[(c + 2) % nb], d * v + 32)
        e = nb - 1 - s
        st[e] = xor(st[e], ks[-1])
        return bytes(sum(st, []))

    def enc(self, b):
        return self.run(b, 1)

    def dec(self, b):
        return self.run(b, -1)


class Identity:
    block = 16

    def __init__(self, key):
        pass

    def enc(self, b):
        return bytes(b)

    def dec(self, b):
        return bytes(b)


CIPHERS_BY_ID = {
    0: (Identity, 16),
    1: (AM4, 16),
    2: (lambda k: Zoror(k, 128, 128, 8), 16),
    3: (lambda k: Zoror(k, 192, 128, 10), 24),
    4: (lambda k: Zoror(k, 256, 128, 12), 32),
    5: (lambda k: Zoror(k, 192, 192, 10), 24),
    6: (lambda k: Zoror(k, 256, 192, 12), 32),
    7: (lambda k: Zoror(k, 256, 256, 12), 32),
}

# ---------------------------------------------------------------- modes


def pad(data, b, scheme):
    if scheme == 0:
        assert len(data) % b == 0
        return data
    n = b - len(data) % b
    if scheme == 1:
        return data + bytes([n]) * n
    return data + b'\x80' + b'\0' * (n - 1)


def mode_encrypt(mode, c, iv, data):
    b = c.block
    out = b''
    if mode in (1, 2):
        reg = c.enc(iv)
    else:
        reg = iv
    for i in range(0, len(data), b):
        p = data[i:i + b]
        if mode == 0:
            out += c.enc(p)
        elif mode == 3:
            reg = c.enc(bytes(xor(p, reg)))
            out += reg
        elif mode == 4:
            ct = c.enc(bytes(xor(p, reg)))
            reg = bytes(xor(p, ct))
            out += ct
        elif mode == 1:
            ct = bytes(xor(p, reg))
            reg = c.enc(ct)
            out += ct
        elif mode == 2:
            out += bytes(xor(p, reg))
            reg = c.enc(reg)
    return out


def hx(b):
    return bytes(b).hex()


def main():
    lines = [
        '# Known-answer vectors of the pack plugin\'s ciphers and modes.',
        '# Made by tests/data/pack_core/make_kat.py: an independent plain-Python rendering of the',
        '# ciphers and modes (no shortcuts in the arithmetic), reading the tables from the C++ sources.',
        '# blok <idAlgoritma> <key> <plain> <cipher>',
        '# mode <idMode> <idAlgoritma> <padding> <key> <iv> <plain> <cipher>   (one akhirTutup call)',
    ]
    for cid, (make, klen) in CIPHERS_BY_ID.items():
        keys = [bytes(klen), bytes(range(1, klen + 1)), bytes((i * 37 + 11) & 255 for i in range(klen))]
        for key in keys:
            c = make(key)
            blen = c.block
            for plain in (bytes(blen), bytes((i * 13 + 7) & 255 for i in range(blen))):
                ct = c.enc(plain)
                assert c.dec(ct) == plain
                lines.append('blok %d %s %s %s' % (cid, hx(key), hx(plain), hx(ct)))
    message = bytes((i * 29 + 3) & 255 for i in range(37))
    for cid in (0, 1, 2, 5, 7):
        make, klen = CIPHERS_BY_ID[cid]
        key = bytes((i * 7 + 1) & 255 for i in range(klen))
        c = make(key)
        iv = bytes((0xA0 + i) & 255 for i in range(c.block))
        for mode in range(5):
            for scheme in (1, 2):
                data = pad(message, c.block, scheme)
                lines.append('mode %d %d %d %s %s %s %s' % (mode, cid, scheme, hx(key), hx(iv), hx(message),
                                                            hx(mode_encrypt(mode, c, iv, data))))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'kat-ciphers.txt')
    open(out, 'w').write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
