#!/usr/bin/env bash
# Runs a command beside a private JACK server of its own (the dummy backend, no sound card, no
# real-time rights needed), named so that no other server on the machine is touched.
set -euo pipefail
export JACK_DEFAULT_SERVER="kvarnel-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.1
done
"$@"
