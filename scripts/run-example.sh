#!/usr/bin/env bash
# Builds the full library and runs the example host on the shipped channel:
# the built-in model equalises examples/channel_ir.csv and a PRBS waveform; results go to out/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
params="${1:-examples/builtin.ami}"
cmake -S . -B build/full -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/full -j"$(nproc)" --target OrvaneAMI orvhost
mkdir -p out
build/full/tools/orvhost/orvhost --lib build/full/OrvaneAMI.so \
  --ir examples/channel_ir.csv --params "$params" --out out
