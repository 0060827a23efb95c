#!/usr/bin/env bash
# The library exports exactly its interface: every function and datum that TalvorIOS.h declares,
# and of C++ only the classes GameHost derives from or calls (the agent base and its contract, the
# event emitter, the JSON tools, the configuration look-up). Any other dynamic symbol fails, as does
# a declared one that is missing. The SONAME carries the major version.
set -euo pipefail
header=$1 lib=$2 major=${3:-}
declared=$(grep -v '^#' "$header" | grep -oE 'TALVOR_EXPORT[^;(]*[ *]([A-Za-z_][A-Za-z0-9_]*) *[;(]' |
    sed -E 's/.*[ *]([A-Za-z_][A-Za-z0-9_]*) *[;(]$/\1/' | sort -u)
symbols=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | sort -u)
exported=$(echo "$symbols" | grep -vE '^_Z' | grep -vxE 'TALVORIOS_[0-9]+' || true)
cxx_classes='ZV_ChannelProtocol|ZV_DelegateEvent|ChannelAgentEvent|ChannelTools|ZV_BundelHelper'
cxx_extra=$(echo "$symbols" | grep -E '^_Z' | c++filt |
    grep -vE "^((typeinfo|typeinfo name|vtable) for |non-virtual thunk to )?($cxx_classes)(::|$)" || true)
missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
extra=$(comm -13 <(echo "$declared") <(echo "$exported"))
fail=0
[ -z "$missing" ] || { echo "declared but not exported:"; echo "$missing"; fail=1; }
[ -z "$extra" ] || { echo "exported but not declared:"; echo "$extra"; fail=1; }
[ -z "$cxx_extra" ] || { echo "C++ exported outside the host's classes:"; echo "$cxx_extra"; fail=1; }
if [ -n "$major" ]; then
    soname=$(objdump -p "$lib" | awk '$1 == "SONAME" {print $2}')
    [ "$soname" = "libTalvorIOS.so.$major" ] || { echo "SONAME is '$soname', not libTalvorIOS.so.$major"; fail=1; }
fi
[ $fail -eq 0 ] || exit 1
echo "$(echo "$declared" | wc -l) C exports present, $(echo "$symbols" | grep -c '^_Z') C++ symbols of the host's classes, nothing else"
