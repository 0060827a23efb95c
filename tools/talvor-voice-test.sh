#!/usr/bin/env bash
# talvor-voice end to end: a round trip on the speech fixture, the same through standard input and
# output ("-"), the usage on request, and every failure ends with one line naming the file and a
# non-zero status.
set -u
tool="$1"
fixture="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$tool" encode "$fixture" "$work/a.amr" || fail "encode"
frames=$(( $(stat -c %s "$fixture") / 320 ))
[ "$(stat -c %s "$work/a.amr")" -eq $((6 + 32 * frames)) ] || fail "AMR size"
[ "$(head -c 6 "$work/a.amr")" = "#!AMR" ] || fail "AMR magic"
"$tool" decode "$work/a.amr" "$work/a.wav" || fail "decode"
[ "$(stat -c %s "$work/a.wav")" -eq $((48 + 320 * frames)) ] || fail "WAV size"

# "-": standard input and output, from a pipe as well as a file, give the same bytes.
"$tool" encode - - <"$fixture" >"$work/b.amr" || fail "encode - -"
cmp -s "$work/a.amr" "$work/b.amr" || fail "encode through standard input and output differs"
cat "$work/a.amr" | "$tool" decode - "$work/b.wav" || fail "decode from a pipe"
cmp -s "$work/a.wav" "$work/b.wav" || fail "decode from a pipe differs"
"$tool" decode "$work/a.amr" - | cmp -s "$work/a.wav" - || fail "decode to standard output differs"

# The usage: asked for, on standard output with status 0; a wrong call, on standard error with 2.
out="$("$tool" --help 2>"$work/err")" || fail "--help exits $?"
case "$out" in "usage: talvor-voice "*) ;; *) fail "--help printed: $out" ;; esac
[ ! -s "$work/err" ] || fail "--help wrote to standard error"
"$tool" >"$work/out" 2>/dev/null; status=$?
[ "$status" -eq 2 ] && [ ! -s "$work/out" ] || fail "no arguments: status $status, or usage on standard output"

: >"$work/empty"
printf '#!AMR\n' >"$work/magic.amr"
expect_failure() {  # expect_failure FILE-NAMED-IN-MESSAGE COMMAND...
    local named="$1"; shift
    local out status
    out="$("$tool" "$@" 2>&1)"; status=$?
    [ "$status" -ne 0 ] || fail "'$*' succeeded"
    [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "'$*' printed more than one line: $out"
    case "$out" in *"$named"*) ;; *) fail "'$*' does not name $named: $out" ;; esac
}
expect_failure "$work/missing" encode "$work/missing" "$work/x.amr"
expect_failure "$work/empty" encode "$work/empty" "$work/x.amr"
expect_failure "$work/magic.amr" decode "$work/magic.amr" "$work/x.wav"
expect_failure "$fixture" decode "$fixture" "$work/x.wav"
expect_failure "$work/no/such/dir/x.amr" encode "$fixture" "$work/no/such/dir/x.amr"
expect_failure "$work" encode "$work" "$work/x.amr"
out="$("$tool" decode - "$work/x.wav" 2>&1 <"$work/magic.amr")" && fail "bad standard input accepted"
case "$out" in *"standard input"*) ;; *) fail "does not name standard input: $out" ;; esac
out="$("$tool" decode "$work/a.amr" - 2>&1 >/dev/full)" && fail "full standard output accepted"
case "$out" in *"standard output"*) ;; *) fail "does not name standard output: $out" ;; esac
[ ! -e "$work/x.amr" ] && [ ! -e "$work/x.wav" ] || fail "a failed run left an output file"
"$tool" bogus a b >/dev/null 2>&1 && fail "unknown command accepted"
echo "talvor-voice: all cases pass"
