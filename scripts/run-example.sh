#!/usr/bin/env bash
# Builds the full library and its tools (the example host orvhost, the card expander orv_expand, the
# field solver orv_fieldsol) and runs the example host on the shipped channel: the built-in model
# equalises examples/channel_ir.csv and a PRBS waveform; results go to out/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/build-setup.sh
params="${1:-examples/builtin.ami}"
orv_configure build/full -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/full -j"$(nproc)" --target OrvaneAMI orv_tools
mkdir -p out
build/full/tools/orvhost/orvhost --lib build/full/OrvaneAMI.so \
  --ir examples/channel_ir.csv --params "$params" --out out
