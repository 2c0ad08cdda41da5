#!/bin/sh
# Makes the movie test files with the ffmpeg command line into folder $1:
#   av.mp4          320x240 25 fps H.264 with a 48 kHz stereo AAC tone, 2 s
#   video_only.mp4  the same picture without sound
#   tone.mp3        a tone alone (a "music" file)
#   cover.mp3       a tone with a 2000x1200 cover picture
#   wide_1922.mp4   1922x1080 H.264
#   tall_1082.mp4   1920x1082 H.264
#   rate_6m.mp4     640x480 H.264 at a constant 6 Mbit/s
#   hd_1080.mp4     1920x1080 30 fps H.264 at about 3 Mbit/s with sound, 10 s
#   long.mp4        160x120 10 fps H.264 with a 48 kHz stereo AAC tone, 60 s
set -eu
out="$1"
mkdir -p "$out"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
x264="-c:v libx264 -preset veryfast -pix_fmt yuv420p"
ff -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 \
   $x264 -g 250 -c:a aac -ac 2 -b:a 96k -shortest "$out/av.mp4"
ff -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 $x264 "$out/video_only.mp4"
ff -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:a libmp3lame -b:a 64k "$out/tone.mp3"
ff -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -f lavfi -i color=c=blue:size=2000x1200:duration=1 \
   -map 0:a -map 1:v -frames:v 1 -c:a libmp3lame -b:a 64k -c:v mjpeg -disposition:v:0 attached_pic \
   -id3v2_version 3 "$out/cover.mp3"
ff -f lavfi -i testsrc2=size=1922x1080:rate=25:duration=1 $x264 -b:v 1M -maxrate 1M -bufsize 1M "$out/wide_1922.mp4"
ff -f lavfi -i testsrc2=size=1920x1082:rate=25:duration=1 $x264 -b:v 1M -maxrate 1M -bufsize 1M "$out/tall_1082.mp4"
ff -f lavfi -i testsrc2=size=640x480:rate=25:duration=2 $x264 -b:v 6M -minrate 6M -maxrate 6M -bufsize 1M \
   -x264-params nal-hrd=cbr:filler=1 "$out/rate_6m.mp4"
ff -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 -f lavfi -i sine=frequency=330:sample_rate=48000:duration=10 \
   $x264 -b:v 3M -maxrate 3.5M -bufsize 3M -c:a aac -ac 2 -b:a 96k -shortest "$out/hd_1080.mp4"
ff -f lavfi -i testsrc2=size=160x120:rate=10:duration=60 -f lavfi -i sine=frequency=523:sample_rate=48000:duration=60 \
   $x264 -g 10 -c:a aac -ac 2 -b:a 64k -shortest "$out/long.mp4"
