# shellcheck shell=bash
# Shell functions that make the MP3 files of Kelvane's examples and end-to-end tests with sox
# and lame. Pink noise fills the whole spectrum, so each file's cut-off is the encoder's own.
# Source this file; it defines functions only.

# pink_noise OUT.wav SECONDS RATE CHANNELS: repeatable pink noise.
pink_noise() {
  sox -R -n -r "$3" -c "$4" "$1" synth "$2" pinknoise vol 0.6
}

# encode IN.wav OUT.mp3 KBITS [lame options...]: a constant-rate MP3.
encode() {
  local input=$1 output=$2 rate=$3
  shift 3
  lame --quiet --cbr -b "$rate" "$@" "$input" "$output"
}

# transcode IN.mp3 OUT.mp3 KBITS: decoded and encoded again at another rate, as fakes are made.
transcode() {
  local wav
  wav=$(mktemp --suffix=.wav)
  lame --quiet --decode "$1" "$wav"
  encode "$wav" "$2" "$3"
  rm -f "$wav"
}
