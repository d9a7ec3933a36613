import struct, sys
out, n, notes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
# Names of NAME characters (6 unless given): "T" and the track's number.
namelen = int(sys.argv[4]) if len(sys.argv) > 4 else 6
def chunk(body):
    body += b'\x00\xff\x2f\x00'
    return b'MTrk' + struct.pack('>I', len(body)) + body
f = bytearray(b'MThd' + struct.pack('>IHHH', 6, 1, n + 1, 480))
f += chunk(b'\x00\xff\x51\x03\x07\xa1\x20')
for t in range(n):
    name = (b'T%0*d' % (namelen - 1, t))[:namelen]
    b = bytearray(b'\x00\xff\x03' + bytes([len(name)]) + name)
    for k in range(notes):
        key = 48 + (t + k) % 36
        b += bytes([0, 0x90 | (t % 16), key, 100, 0x78, 0x80 | (t % 16), key, 0])
    f += chunk(bytes(b))
open(out, 'wb').write(f)
print(out, len(f))
