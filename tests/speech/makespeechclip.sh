#!/bin/sh
# Makes the test clip: two spoken sentences, each surrounded by silence, as
# raw 16-bit mono PCM at 16000 and 48000 Hz, and a text file with where the
# speech lies (sample positions at 16000 Hz).
set -eu
out16="$1"
out48="$2"
layout="$3"
work="$(dirname "$out16")/clipwork"
mkdir -p "$work"
espeak-ng -v en -s 150 -w "$work/first.wav" "Good morning everyone and welcome to the weekly meeting"
espeak-ng -v en -s 150 -w "$work/second.wav" "Please share your screen when you are ready"
sox "$work/first.wav" -r 16000 -c 1 -b 16 -e signed-integer "$work/first16.wav" pad 1 1
sox "$work/second.wav" -r 16000 -c 1 -b 16 -e signed-integer "$work/second16.wav" pad 0 1.5
sox "$work/first16.wav" "$work/second16.wav" -t raw "$out16"
sox "$work/first16.wav" "$work/second16.wav" -r 48000 -t raw "$out48"
first=$(soxi -s "$work/first16.wav")
second=$(soxi -s "$work/second16.wav")
# first speech: [16000, first - 16000); second: [first, first + second - 24000)
echo "16000 $((first - 16000)) $first $((first + second - 24000))" > "$layout"
