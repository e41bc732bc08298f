#!/usr/bin/env bash
# The program carries no login word, access code or database password: strings on the binary
# finds none of them as a word of its own.
#   no_secrets_check.sh BINARY WORD...
set -euo pipefail
bin=${1:?binary}; shift
# Qt keeps its string literals as UTF-16: both encodings are searched.
text=$(strings -n 3 "$bin"; strings -n 3 -e l "$bin")
found=0
for w in "$@" wqkdzmv; do
  if grep -Fqw -- "$w" <<<"$text"; then
    echo "FAIL: '$w' is in $bin" >&2
    found=1
  fi
done
# The check itself must see what it looks for: a text the program does carry is found.
grep -Fq -- "DRIVER={PostgreSQL UNICODE}" <<<"$text" || { echo "FAIL: strings found no program text" >&2; exit 1; }
exit $found
