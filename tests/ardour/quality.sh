#!/usr/bin/env bash
# The quality in a project of Ardour 7 headless, in the VST3 (not run by ctest). Makes the session
# of roundtrip.sh and exports it as it is (STANDARD), then with HIGH and with HIGH WHEN RENDERING
# put into KVARNEL's state as the editor would: Ardour's export renders offline, so both export
# alike and unlike STANDARD. Reloads and saves the last session: the choice survives.
#
#   tests/ardour/quality.sh SESSION_DIR
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir=$1

bash "$here/roundtrip.sh" "$dir" >/dev/null 2>&1
cp "$dir/first.wav" "$dir/standard.wav"
cp "$dir/kv.ardour" "$dir/standard.ardour"
for choice in HOG HOG_VID_RENDERING; do
    cp "$dir/standard.ardour" "$dir/kv.ardour"
    KV_HERE="$here" python3 - "$dir/kv.ardour" "$choice" <<'PY'
import os, sys
sys.path.insert(0, os.environ.get('KV_HERE', '.'))
import kvstate
kvstate.put_element(sys.argv[1], '<PROJEKT del="kvalitet" val="%s"/>' % sys.argv[2])
PY
    timeout 300 ardour7-export -b float -o "$dir/$choice.wav" "$dir" kv >/dev/null 2>&1
done
echo -n "HIGH against STANDARD: "; python3 "$here/wavcmp.py" "$dir/standard.wav" "$dir/HOG.wav"
echo -n "HIGH WHEN RENDERING against HIGH: "; python3 "$here/wavcmp.py" "$dir/HOG.wav" "$dir/HOG_VID_RENDERING.wav"
KV_DIR=$dir timeout 300 ardour7-lua "$here/reload.lua" >/dev/null 2>&1
echo -n "the session Ardour saved last holds the choice: "
python3 - "$dir/kv.ardour" <<'PY'
import base64, re, sys
text = open(sys.argv[1]).read()
blocks = [base64.b64decode(chunk) for chunk in re.findall(r'<chunk>([^<]*)</chunk>', text)]
print('yes' if any(b'del="kvalitet" val="HOG_VID_RENDERING"' in block for block in blocks) else 'NO')
PY
