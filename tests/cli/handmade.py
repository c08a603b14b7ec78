"""Archives put together by hand, for the formats and the corners that no packaged tool writes."""

import binascii
import hashlib
import io
import struct
import zlib

TIME = 1_000_000_000
DOS_TIME = (21 << 9 | 9 << 5 | 9) << 16 | 1 << 11 | 46 << 5 | 20  # The same moment, in UTC.


class Pipe(io.RawIOBase):
    """Takes what is written to it, and cannot seek: Python's zipfile then puts each entry's sizes behind its data."""

    def __init__(self):
        super().__init__()
        self.written = bytearray()

    def writable(self):
        return True

    def write(self, data):
        self.written += data
        return len(data)


def pack_bits(fields):
    """The (value, width) pairs, most significant bit first, and how many bits they take."""
    text = "".join(f"{value:0{width}b}" for value, width in fields)
    return int(text + "0" * (-len(text) % 8), 2).to_bytes((len(text) + 7) // 8, "big"), len(text)


def _rar_code_lengths(lengths):
    """Sent in a code that gives each length four bits."""
    return [(4, 4)] * 16 + [(0, 4)] * 4 + [(length, 4) for length in lengths]


def rar4_compress(data):
    """Literals only, each as a 1 and its own eight bits; a 0 ends them."""
    tables = _rar_code_lengths([9] * 256 + [1] + [0] * 147)
    return pack_bits([(0, 2), *tables, *((256 + byte, 9) for byte in data), (0, 3)])[0] + bytes(4)


def rar4_block(kind, flags, fields=b""):
    header = struct.pack("<BHH", kind, flags, 7 + len(fields)) + fields
    return struct.pack("<H", zlib.crc32(header) & 0xFFFF) + header


def rar4_entry(name, data=b"", packed=None, flags=0, compress=False, host=3, attributes=0o100640, after_name=b""):
    """`after_name` are the fields that `flags` say follow the name (a salt, extended times)."""
    if packed is None:
        packed = rar4_compress(data) if compress else data
    crc = zlib.crc32(packed if flags & 2 else data)
    method = 0x33 if compress else 0x30
    fields = struct.pack("<IIBIIBBHI", len(packed), len(data), host, crc, DOS_TIME, 29, method, len(name), attributes)
    return rar4_block(0x74, 0x8000 | flags, fields + name + after_name) + packed


def rar4(*entries, flags=0, more=False):
    return b"Rar!\x1a\x07\0" + rar4_block(0x73, flags, bytes(6)) + b"".join(entries) + rar4_block(0x7B, int(more))


def rar5_compress(data, repeat=0):
    """Literals only, after `repeat` bytes (2 to 9) that copy the last byte of the entry before."""
    tables = _rar_code_lengths([9] * 306 + [6] * 64 + [4] * 16 + [6] * 44)
    match = [(260 + repeat, 9), (0, 6)] if repeat else []
    body, bits = pack_bits([*tables, *match, *((byte, 9) for byte in data)])
    flags, size = 0xD0 | (bits - 1) % 8, len(body).to_bytes(3, "little")
    return bytes([flags, 0x5A ^ flags ^ size[0] ^ size[1] ^ size[2]]) + size + body


def _numbers(*numbers):
    coded = bytearray()
    for number in numbers:
        while number > 0x7F:
            coded.append(number & 0x7F | 0x80)
            number >>= 7
        coded.append(number)
    return bytes(coded)


def rar5_block(*numbers, rest=b""):
    fields = _numbers(*numbers) + rest
    header = _numbers(len(fields)) + fields
    return struct.pack("<I", zlib.crc32(header)) + header


def rar5_entry(name, data=b"", packed=None, flags=0, compress=False, solid=False, mode=0o100640, record=b"", crc=True):
    """`flags` are those of a RAR 4 entry that lies in several volumes."""
    if packed is None:
        packed = rar5_compress(data) if compress else data
    records = _numbers(len(record)) + record if record else b""
    rest = struct.pack("<I", TIME) + (struct.pack("<I", zlib.crc32(packed if flags & 2 else data)) if crc else b"")
    rest += _numbers(compress * 3 << 7 | solid << 6, 1, len(name)) + name + records
    file_flags = (mode >> 12 == 4) | 2 | crc << 2
    return rar5_block(2, 3 | flags << 3, len(records), len(packed), file_flags, len(data), mode, rest=rest) + packed


def rar5(*entries, flags=0, more=False):
    return b"Rar!\x1a\x07\x01\0" + rar5_block(1, 0, flags) + b"".join(entries) + rar5_block(5, 0, int(more))


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = crc >> 1 ^ (0xA001 if crc & 1 else 0)
    return crc


def lha_entry(level, name, data=b"", method=b"-lh0-", system=b"U", area=b"", extensions=(), padding=0, packed_size=None,
              packed=None):
    """`extensions` are their type byte and data; `area` follows the CRC at level 0 and the system id at level 1.
    `packed` is what the method made of `data`, if it is not stored."""
    if level == 2:
        extensions = (b"\x01" + name, *extensions)
    chain = b"".join(struct.pack("<H", len(extension) + 2) + extension for extension in extensions) + bytes(2)
    stored = data if packed is None else packed
    if packed_size is None:
        packed_size = len(stored) + (len(chain) - 2 if level == 1 else 0)
    common = method + struct.pack("<IIIBB", packed_size, len(data), TIME if level == 2 else DOS_TIME, 0x20, level)
    crc = struct.pack("<H", crc16(data))
    if level == 2:
        header = common + crc + system + chain + bytes(padding)
        return struct.pack("<H", len(header) + 2) + header + stored
    header = common + bytes([len(name)]) + name + crc + (area if level == 0 else system + area + chain[:2])
    return bytes([len(header), sum(header) & 0xFF]) + header + chain[2:] + stored


# What the 4096-byte ring of -lz5- holds before the first byte, up to where writing begins.
LZ5_START = 4096 - 18
LZ5_HISTORY = (b"".join(bytes([i]) * 13 for i in range(256)) + bytes(range(256)) + bytes(range(255, -1, -1)) + bytes(128)
               + b" " * 110)


def lz5(tokens):
    """-lz5- data of literal bytes and (ring position, length) matches: a flag byte, lowest bit first, before each 8."""
    packed = bytearray()
    for first in range(0, len(tokens), 8):
        group = tokens[first:first + 8]
        packed.append(sum(1 << bit for bit, token in enumerate(group) if isinstance(token, int)))
        for token in group:
            if isinstance(token, int):
                packed.append(token)
            else:
                position, length = token
                packed += bytes([position & 0xFF, (position >> 4) & 0xF0 | (length - 3)])
    return bytes(packed)


def lz5_tokens(data):
    """Greedy matches within `data`, at the ring positions where its bytes were written."""
    tokens, index, last = [], 0, {}
    while index < len(data):
        earlier, length = last.get(data[index:index + 3]), 0
        if earlier is not None and index - earlier < 4000:
            while length < 18 and index + length < len(data) and data[earlier + length] == data[index + length]:
                length += 1
        if length >= 3:
            tokens.append(((LZ5_START + earlier) % 4096, length))
        else:
            tokens.append(data[index])
            length = 1
        for start in range(index, index + length):
            last[data[start:start + 3]] = start
        index += length
    return tokens


def arj_header(name, data=b"", host=0, file_type=0, mode=0, name_offset=30, extended=()):
    body = struct.pack("<8B4I3H", name_offset, 11, 1, host, 0, 0, file_type, 0, DOS_TIME, len(data), len(data),
                       zlib.crc32(data), 0, mode, 0) + name + bytes(2)
    chain = b"".join(struct.pack("<H", len(part)) + part + struct.pack("<I", zlib.crc32(part)) for part in extended)
    return b"\x60\xea" + struct.pack("<H", len(body)) + body + struct.pack("<I", zlib.crc32(body)) + chain + bytes(2) + data


def arj(*entries):
    return arj_header(b"", file_type=2) + b"".join(entries) + b"\x60\xea\0\0"


def binhex(name, data, coded=None):
    """`coded` is the run-length form of `data`."""
    def check(part):
        return struct.pack(">H", binascii.crc_hqx(part, 0))

    def escape(part):
        return part.replace(b"\x90", b"\x90\0")

    header = bytes([len(name)]) + name + b"\0TEXTttxt\0\0" + struct.pack(">II", len(data), 0)
    raw = escape(header + check(header)) + (coded or escape(data)) + escape(check(data)) + bytes(2)
    alphabets = (b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
                 b"!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr")
    text = binascii.b2a_base64(raw).translate(bytes.maketrans(*alphabets), b"=\n")
    return b"Subject: a file\n\n(This file must be converted with BinHex 4.0)\r\nsome words\n\n:" + text + b":\n"


def seven_zip_aes_key(password, cycles_power):
    """The key that a 7z archive derives from a password, without salt."""
    digest, text = hashlib.sha256(), password.encode("utf-16-le")
    for cycle in range(1 << cycles_power):
        digest.update(text + struct.pack("<Q", cycle))
    return digest.digest()


def seven_zip_encrypted(files, packed, iv, cycles_power):
    """A 7z archive of one folder whose only coder decrypts `packed`, which holds the (name, data) `files` in order.
    Numbers below 128 take one byte; the header is not compressed."""
    props = bytes([cycles_power | 0x40, len(iv) - 1]) + iv
    coder = bytes([0x24]) + bytes.fromhex("06F10701") + bytes([len(props)]) + props
    streams = [0x04, 0x06, 0, 1, 0x09, len(packed), 0, 0x07, 0x0B, 1, 0, 1, *coder, 0x0C,
               sum(len(data) for _, data in files), 0, 0x08, 0x0D, len(files), 0x09,
               *(len(data) for _, data in files[:-1]), 0x0A, 1]
    crcs = b"".join(struct.pack("<I", zlib.crc32(data)) for _, data in files)
    names = b"".join(name.encode("utf-16-le") + bytes(2) for name, _ in files)
    header = (bytes([0x01, *streams]) + crcs + bytes([0, 0, 0x05, len(files), 0x11, len(names) + 1, 0]) + names +
              bytes([0, 0]))
    tail = struct.pack("<QQI", len(packed), len(header), zlib.crc32(header))
    return b"7z\xbc\xaf\x27\x1c\0\4" + struct.pack("<I", zlib.crc32(tail)) + tail + packed + header
