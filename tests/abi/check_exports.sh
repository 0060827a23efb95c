#!/usr/bin/env bash
# Every function and datum that TalvorIOS.h exports must be a dynamic symbol of the library, and
# the library must export nothing of the C ABI that the header does not declare.
set -euo pipefail
header=$1 lib=$2
declared=$(grep -v '^#' "$header" | grep -oE 'TALVOR_EXPORT[^;(]*[ *]([A-Za-z_][A-Za-z0-9_]*) *[;(]' |
    sed -E 's/.*[ *]([A-Za-z_][A-Za-z0-9_]*) *[;(]$/\1/' | sort -u)
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -vE '^_Z' | sort -u)
missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
extra=$(comm -13 <(echo "$declared") <(echo "$exported") | grep -E '^(TalvorIOS_|ZV_|AutonomousStringCopy)' || true)
[ -z "$missing" ] || { echo "declared but not exported:"; echo "$missing"; exit 1; }
[ -z "$extra" ] || { echo "exported but not declared:"; echo "$extra"; exit 1; }
echo "$(echo "$declared" | wc -l) exports present"
