# Puts an own wavetable into the KVARNEL state of an Ardour session (VST3) or of an LV2 state
# file, as loading it in the editor would: the frames of a WAV file with a "clm " chunk (32-bit
# float or 16-bit PCM, mono), zlib-compressed and in base64, in an EGEN_TABELL element.
#
#   python3 own-table.py SESSION.ardour|state.ttl TABLE.wav CHAMBER(A|B)
import base64, os, re, struct, sys, zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kvstate

session, table, chamber = sys.argv[1], sys.argv[2], sys.argv[3]

def chunks(data):
    at = 12
    while at + 8 <= len(data):
        cid, size = data[at:at+4], struct.unpack('<I', data[at+4:at+8])[0]
        yield cid, data[at+8:at+8+size]
        at += 8 + size + (size & 1)

wav = open(table, 'rb').read()
found = dict(chunks(wav))
tag, channels, _, _, _, bits = struct.unpack('<HHIIHH', found[b'fmt '][:16])
assert channels == 1 and (tag, bits) in ((3, 32), (1, 16)), 'mono float or 16-bit PCM only'
frame_size = int(re.match(rb'<!>(\d+)', found[b'clm ']).group(1))
raw = found[b'data']
samples = struct.unpack('<%df' % (len(raw) // 4), raw) if tag == 3 else [s / 32767.0 for s in struct.unpack('<%dh' % (len(raw) // 2), raw)]
frames = len(samples) // frame_size
stored = base64.b64encode(zlib.compress(struct.pack('<%df' % len(samples), *samples))).decode()
name = table.rsplit('/', 1)[-1]
element = '<EGEN_TABELL kammare="%s" namn="%s" ramstorlek="%d" ramar="%d" data="%s"/>' % (chamber, name, frame_size, frames, stored)

kvstate.put_element(session, element)
print('put %s (%d frames of %d) into chamber %s' % (name, frames, frame_size, chamber))
