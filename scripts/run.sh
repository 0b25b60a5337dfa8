#!/usr/bin/env bash
# Installs what is missing, builds everything, installs the plug-in into ~/.clap (and the
# VST3 module into ~/.vst3 when its third-party sources are at ../shared/vendor) and
# renders a logarithmic sine sweep through it at a non-flat setting.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
source scripts/vst3.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${vst3_args[@]}" >/dev/null
cmake --build build -j"$(nproc)"
build/engine/dk_example

module=Zolvane34Tilt.clap
mkdir -p "$HOME/.clap"
cp build/plugin/$module "$HOME/.clap/$module"
echo "installed $HOME/.clap/$module"
if [ ${#vst3_args[@]} -gt 0 ]; then
  bundle=Zolvane34Tilt.vst3
  mkdir -p "$HOME/.vst3"
  rm -rf "${HOME:?}/.vst3/$bundle"
  cp -r build/vst3/$bundle "$HOME/.vst3/$bundle"
  echo "installed $HOME/.vst3/$bundle"
fi

mkdir -p out
build/host/zhost info "$HOME/.clap/$module"
build/host/zhost sweep out/sweep.wav --seconds 5 --rate 48000
# Tilt +2 (brighter), bass lift +6 dB, Filter 1.
build/host/zhost render "$HOME/.clap/$module" out/sweep.wav out/sweep-zolvane.wav \
  --set 0=2 --set 1=5 --set 3=1 --save-state out/sweep-zolvane.state
echo "demo written to out/sweep-zolvane.wav (state in out/sweep-zolvane.state)"
