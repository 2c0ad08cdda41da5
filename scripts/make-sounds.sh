#!/usr/bin/env bash
# Writes the program's two sounds into a folder, unless they are there:
# "msg.wav" (a chat message arrived) and "sound_test.wav" (the speaker test),
# 8 kHz 16-bit mono PCM behind a 44-byte WAV header.
# Usage: scripts/make-sounds.sh FOLDER
set -euo pipefail

folder="$1"
mkdir -p "$folder"
if [ ! -f "$folder/msg.wav" ]; then
  sox -q -n -r 8000 -b 16 -c 1 -e signed-integer "$folder/msg.wav" synth 0.25 sine 880 fade 0.01 0.25 0.08
fi
if [ ! -f "$folder/sound_test.wav" ]; then
  sox -q -n -r 8000 -b 16 -c 1 -e signed-integer "$folder/sound_test.wav" synth 3 sine 440 vol 0.5
fi
