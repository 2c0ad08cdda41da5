# Sourced by the run and test scripts: a PulseAudio daemon with a null sink,
# so that audio devices exist on a machine without a sound card.
start_headless_audio() {
  if ! command -v pulseaudio >/dev/null 2>&1; then
    echo "pulseaudio is not installed; audio device tests will be skipped" >&2
    return 0
  fi
  if pactl info >/dev/null 2>&1; then
    return 0
  fi
  local flags=(--daemonize=yes --exit-idle-time=-1 --disallow-exit --log-target=stderr)
  if [ "$(id -u)" = 0 ]; then
    # root has no session bus: run a system-mode daemon reachable by everyone.
    flags+=(--system --disallow-module-loading=no)
  fi
  pulseaudio "${flags[@]}" >/dev/null 2>&1 || true
  for _ in $(seq 1 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl load-module module-null-sink sink_name=zembrica_null >/dev/null 2>&1 || true
  pactl set-default-sink zembrica_null >/dev/null 2>&1 || true
  pactl set-default-source zembrica_null.monitor >/dev/null 2>&1 || true
}
