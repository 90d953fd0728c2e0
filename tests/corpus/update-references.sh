#!/usr/bin/env bash
# Writes the compatibility corpus's references anew from this build's renders. Only for a change
# that is meant to alter the sound: commit the new references on their own, saying why.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${KVARNEL_BUILD_DIR:-$here/../../build}"
cmake --build "$build_dir" --target kvarnel_corpus
"$build_dir/tests/kvarnel_corpus" references "$here"
git -C "$here" status --short -- references
