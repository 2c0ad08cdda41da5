#!/usr/bin/env bash
# Installs what is missing, builds, then starts the simulated conference
# server on 127.0.0.1:7300 with its demo accounts and the program against it.
# The server stops when the program exits.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$here/build}"

# Installing packages needs root (sudo for a user); building and running do not.
bash "$here/scripts/setup.sh" "$build_dir"
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --parallel "$(nproc)"

mcusim="$build_dir/tools/mcusim/mcusim"
log="$build_dir/mcusim.log"
# Administration changes are kept there from one run to the next.
admin_conf="$build_dir/mcusim-admin.conf"
config_args=()
[ -f "$admin_conf" ] && config_args=(--config "$admin_conf")
"$mcusim" "${config_args[@]}" --demo
echo "server address: 127.0.0.1 (port 7300); server log: $log"

"$mcusim" --port 7300 "${config_args[@]}" --save "$admin_conf" >"$log" 2>&1 </dev/null &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

for _ in $(seq 100); do
  grep -q '^listening' "$log" 2>/dev/null && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "the simulated server did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done

# The program reads Config.ini from its own folder.
cd "$build_dir"
./zembrica
