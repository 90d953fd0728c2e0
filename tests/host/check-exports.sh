#!/usr/bin/env bash
# Fails unless the shared library $1 exports exactly the symbols named after it, none of them
# unique to the process (GNU_UNIQUE, shown as "u"), which the loader merges across libraries.
set -euo pipefail
library="$1"
shift
exported=$(nm -D --defined-only "$library")
unique=$(awk '$2 == "u"' <<<"$exported")
if [ -n "$unique" ]; then
    echo "unique symbols in $library:"; echo "$unique" | head -n 20
    exit 1
fi
actual=$(awk '{ print $3 }' <<<"$exported" | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$actual" != "$expected" ]; then
    echo "$library exports $(wc -l <<<"$actual") symbols; expected only: $*"
    diff <(echo "$expected") <(echo "$actual") | head -n 20
    exit 1
fi
echo "$library exports only: $*"
