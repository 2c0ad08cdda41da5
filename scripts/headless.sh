# Sourced by the test scripts: a PulseAudio daemon with a null sink, so that
# audio devices exist on a machine without a sound card, an X server for the
# tests that draw through X, and the end of both when the script ends.
#
#   trap stop_headless EXIT; trap 'exit 130' INT; trap 'exit 143' TERM
#   start_headless_audio KEY; start_headless_display
#   headless_run ctest ...
#
# stop_headless ends only what this shell started: a daemon that was running
# already (a desktop's, or another run's) is left alone.

headless_pulse_started=""  # PULSE_SERVER of the daemon this shell started
headless_xvfb_pid=""       # the X server this shell started
headless_child=""          # the command headless_run waits for

# start_headless_audio [KEY]: with a KEY (the test scripts pass their build
# folder) the daemon is one of that key's own, so that test runs of several
# build folders at once (the normal, ThreadSanitizer and AddressSanitizer
# builds, several checkouts) never see each other's devices come and go.
start_headless_audio() {
  if ! command -v pulseaudio >/dev/null 2>&1; then
    echo "pulseaudio is not installed: tests that need audio devices will fail" >&2
    return 0
  fi
  if pactl info >/dev/null 2>&1; then
    return 0
  fi
  local dir="/tmp/zembrica-pulse-$(id -u)"
  if [ -n "${1:-}" ]; then
    dir="$dir-$(printf '%s' "$1" | md5sum | cut -c1-8)"
  fi
  mkdir -p "$dir"
  export PULSE_SERVER="unix:$dir/native"
  if ! pactl info >/dev/null 2>&1; then
    # A private daemon with only what the tests need; as root it warns and runs.
    pulseaudio -n --daemonize=yes --exit-idle-time=-1 --use-pid-file=no \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
      -L "module-null-sink sink_name=zembrica_null" \
      -L "module-always-sink" >/dev/null 2>&1 || true
    headless_pulse_started="$PULSE_SERVER"
    for _ in $(seq 1 50); do
      pactl info >/dev/null 2>&1 && break
      sleep 0.1
    done
  fi
  pactl set-default-sink zembrica_null >/dev/null 2>&1 || true
  pactl set-default-source zembrica_null.monitor >/dev/null 2>&1 || true
}

# An Xvfb (1920x1080, 24 bits) on a free display number, exported as DISPLAY.
start_headless_display() {
  local number_file
  number_file="$(mktemp)"
  # -displayfd picks a free number and writes it once the server accepts
  # connections.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  headless_xvfb_pid=$!
  local number=""
  for _ in $(seq 1 100); do
    number="$(head -n 1 "$number_file" 2>/dev/null)"
    [ -n "$number" ] && break
    kill -0 "$headless_xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$number_file"
  if [ -z "$number" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

# Runs a command in a process group of its own and waits for it: a stop of
# the script (Ctrl-C, a kill) runs its traps at once, and stop_headless ends
# the command with everything it started.
headless_run() {
  setsid "$@" &
  headless_child=$!
  local status=0
  wait "$headless_child" || status=$?
  headless_child=""
  return "$status"
}

stop_headless() {
  if [ -n "$headless_child" ]; then
    kill -TERM -- "-$headless_child" 2>/dev/null || true
    wait "$headless_child" 2>/dev/null || true
    headless_child=""
  fi
  if [ -n "$headless_xvfb_pid" ]; then
    kill "$headless_xvfb_pid" 2>/dev/null || true
    wait "$headless_xvfb_pid" 2>/dev/null || true
    headless_xvfb_pid=""
  fi
  if [ -n "$headless_pulse_started" ]; then
    PULSE_SERVER="$headless_pulse_started" pactl exit >/dev/null 2>&1 || true
    headless_pulse_started=""
  fi
}
