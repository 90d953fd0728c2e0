# Compares the audio of two float WAV files sample by sample: identical, or where and how much they differ.
import struct, sys
def data(path):
    d = open(path, 'rb').read(); i = 12
    while i < len(d):
        cid, size = d[i:i+4], struct.unpack('<I', d[i+4:i+8])[0]
        if cid == b'data': return d[i+8:i+8+size]
        i += 8 + size + (size & 1)
a, b = data(sys.argv[1]), data(sys.argv[2])
if a == b: print("audio identical,", len(a)//8, "frames"); sys.exit(0)
n = min(len(a), len(b)) // 4
fa = struct.unpack('<%df' % n, a[:n*4]); fb = struct.unpack('<%df' % n, b[:n*4])
diff = [i for i in range(n) if fa[i] != fb[i]]
print("audio differs: %d of %d samples, first at frame %d, max diff %g, peak %g" % (len(diff), n, diff[0]//2, max(abs(fa[i]-fb[i]) for i in diff), max(abs(x) for x in fa)))
