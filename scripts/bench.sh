#!/usr/bin/env bash
# Runs the benchmarks; each prints its ratios against a baseline measured in the same run.
# Pass a name filter to run some of them (for example: scripts/bench.sh model).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh kelvaris
# The files and library benchmarks run the host's benchmark programs; the
# telemetry benchmark calls host commands through host_command_pipe; the
# automation benchmark starts the built editor under an X server of its own;
# the desktop benchmark sets the editor against a bare WebKitGTK window and
# against its floor page.
cmake --build build --target save_project_bench library_list_bench host_command_pipe bare_window_bench -j"$(nproc)" >/dev/null
# The desktop benchmark's floor page: the editor's start-up steps without the
# editor, embedded in an executable of its own.
(cd web && npx vite build --config startupFloor.config.ts --logLevel warn)
cmake -S . -B build/startup-floor -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARIS_WEB_DIST="$PWD/build/startup-floor/dist" >/dev/null
cmake --build build/startup-floor --target kelvaris -j"$(nproc)" >/dev/null
cd web && xvfb-run -a -s "-screen 0 1600x1000x24" npx vitest run --config bench.config.ts "$@"
