# Sourced by the run and test scripts: a PulseAudio daemon with a null sink,
# so that audio devices exist on a machine without a sound card.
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
    for _ in $(seq 1 50); do
      pactl info >/dev/null 2>&1 && break
      sleep 0.1
    done
  fi
  pactl set-default-sink zembrica_null >/dev/null 2>&1 || true
  pactl set-default-source zembrica_null.monitor >/dev/null 2>&1 || true
}
