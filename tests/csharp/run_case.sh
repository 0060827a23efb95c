#!/usr/bin/env bash
# Runs one case of the C# binding tests in a throw-away app: a copy of the test bundle and a
# private home in a fresh temporary folder, published the way the platform reads them.
# usage: run_case.sh MONO TESTS.exe BUNDLE LIBRARY CASE [ARGS...]
set -euo pipefail
mono=$1 exe=$2 bundle=$3 library=$4
shift 4
root=$(mktemp -d "${TMPDIR:-/tmp}/talvor-csharp-XXXXXX")
trap 'rm -rf "$root"' EXIT
cp -R "$bundle" "$root/Test.app"
mkdir -m 700 "$root/home"
export TALVOR_MAIN_BUNDLE=$root/Test.app TALVOR_HOME=$root/home
# TalvorIOS.dll.config maps the library to its built path; the search path is the fallback.
export LD_LIBRARY_PATH=$(dirname "$library")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
# A sanitizer runtime that Mono needs first (sanitizer builds), for Mono alone.
preload=()
[ -z "${TALVOR_MONO_PRELOAD:-}" ] || preload=(env "LD_PRELOAD=$TALVOR_MONO_PRELOAD")
status=0
"${preload[@]}" "$mono" --debug "$exe" "$@" || status=$?
exit $status
