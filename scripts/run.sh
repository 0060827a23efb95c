#!/usr/bin/env bash
# Fresh machine to a running GameHost: packages, build, then the built-in tour (extra arguments go to GameHost).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
exec build/GameHost.app/GameHost "$@"
