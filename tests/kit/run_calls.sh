#!/usr/bin/env bash
# Runs kit_calls in a fresh copy of the kit bundle and a private home.
# usage: run_calls.sh PROGRAM BUNDLE RAW_VOICE WAV_VOICE
set -euo pipefail
program=$1 bundle=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/talvor-kit-calls-XXXXXX")
trap 'rm -rf "$root"' EXIT
cp -R "$bundle" "$root/Kit.app"
mkdir -m 700 "$root/home"
"$program" "$root/Kit.app" "$root/home" "$3" "$4"
