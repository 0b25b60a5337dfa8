#!/usr/bin/env bash
# Installs what is missing, builds everything, installs the plug-in into ~/.clap and
# renders a logarithmic sine sweep through it at a non-flat setting.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
build/engine/dk_example

module=Zolvane34Tilt.clap
mkdir -p "$HOME/.clap"
cp build/plugin/$module "$HOME/.clap/$module"
echo "installed $HOME/.clap/$module"

mkdir -p out
build/host/zhost info "$HOME/.clap/$module"
build/host/zhost sweep out/sweep.wav --seconds 5 --rate 48000
# Tilt +2 (brighter), bass lift +6 dB, Filter 1.
build/host/zhost render "$HOME/.clap/$module" out/sweep.wav out/sweep-zolvane.wav \
  --set 0=2 --set 1=5 --set 3=1 --save-state out/sweep-zolvane.state
echo "demo written to out/sweep-zolvane.wav (state in out/sweep-zolvane.state)"
