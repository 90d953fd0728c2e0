# Puts one element into the KVARNEL state of an Ardour session (VST3, the processor's preset
# chunk) or of an LV2 state file (the framework's own base64), just before the root's end, as
# the plug-in itself would have written it.
import base64, re, struct

def with_element(state, element):
    """The plug-in's state block ("VC2!", the XML's length, the XML, what follows) with the element."""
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

def put_element(session, element):
    text = open(session, encoding='utf-8').read()
    if session.endswith('.ttl'):  # an LV2 state
        match = re.search(r'(StateString> ")([^"]*)(")', text)
        replacement = to_framework_base64(with_element(from_framework_base64(match.group(2)), element))
    else:  # an Ardour session: the VST3 preset container of the processor
        match = re.search(r'(<Processor[^>]*name="KVARNEL"[^>]*type="vst3".*?<chunk>)([^<]*)(</chunk>)', text, re.S)
        blob = base64.b64decode(match.group(2))
        # "VST3", version, class id, the list's offset; the component's data; the list.
        list_at = struct.unpack('<q', blob[40:48])[0]
        component = with_element(blob[48:list_at], element)
        blob = blob[:40] + struct.pack('<q', 48 + len(component)) + component \
            + b'List' + struct.pack('<i', 1) + b'Comp' + struct.pack('<qq', 48, len(component))
        replacement = base64.b64encode(blob).decode()
    text = text[:match.start(2)] + replacement + text[match.end(2):]
    open(session, 'w', encoding='utf-8').write(text)
