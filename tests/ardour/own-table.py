# Puts an own wavetable into the KVARNEL state of an Ardour session (VST3) or of an LV2 state
# file, as loading it in the editor would: the frames of a WAV file with a "clm " chunk (32-bit
# float or 16-bit PCM, mono), zlib-compressed and in base64, in an EGEN_TABELL element.
#
#   python3 own-table.py SESSION.ardour|state.ttl TABLE.wav CHAMBER(A|B)
import base64, re, struct, sys, zlib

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

def with_table(state):
    """The plug-in's state block ("VC2!", the XML's length, the XML, what follows) with the table."""
    assert state[:4] == b'VC2!'
    length = struct.unpack('<I', state[4:8])[0]
    xml, rest = state[8:8+length].decode('utf-8'), state[8+length:]
    close = xml.rindex('</KVARNEL>')
    xml = (xml[:close] + element + xml[close:]).encode('utf-8')
    return b'VC2!' + struct.pack('<I', len(xml)) + xml + rest

# The framework's own base64 for LV2 states: "size." and 6 bits a character, lowest first.
ALPHABET = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+'
def from_framework_base64(text):
    size, chars = text.split('.', 1)
    bits = sum(ALPHABET.index(c) << (6 * i) for i, c in enumerate(chars))
    return bits.to_bytes((len(chars) * 6 + 7) // 8, 'little')[:int(size)]
def to_framework_base64(data):
    bits = int.from_bytes(data, 'little')
    return '%d.' % len(data) + ''.join(ALPHABET[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))

text = open(session, encoding='utf-8').read()
if session.endswith('.ttl'):  # an LV2 state
    match = re.search(r'(StateString> ")([^"]*)(")', text)
    replacement = to_framework_base64(with_table(from_framework_base64(match.group(2))))
else:  # an Ardour session: the VST3 preset container of the processor
    match = re.search(r'(<Processor[^>]*name="KVARNEL"[^>]*type="vst3".*?<chunk>)([^<]*)(</chunk>)', text, re.S)
    blob = base64.b64decode(match.group(2))
    # "VST3", version, class id, the list's offset; the component's data; the list.
    list_at = struct.unpack('<q', blob[40:48])[0]
    component = with_table(blob[48:list_at])
    blob = blob[:40] + struct.pack('<q', 48 + len(component)) + component \
        + b'List' + struct.pack('<i', 1) + b'Comp' + struct.pack('<qq', 48, len(component))
    replacement = base64.b64encode(blob).decode()
text = text[:match.start(2)] + replacement + text[match.end(2):]
open(session, 'w', encoding='utf-8').write(text)
print('put %s (%d frames of %d) into chamber %s' % (name, frames, frame_size, chamber))
