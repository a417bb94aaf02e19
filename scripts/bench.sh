#!/usr/bin/env bash
# Runs the benchmarks; each prints its ratios against a baseline measured in the same run.
# Pass a name filter to run some of them (for example: scripts/bench.sh model).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# The files benchmark runs the host's save_project benchmark program; the
# desktop benchmark sets the editor against a bare WebKitGTK window.
cmake --build build --target save_project_bench bare_window_bench -j"$(nproc)" >/dev/null
cd web && xvfb-run -a -s "-screen 0 1600x1000x24" npx vitest run --config bench.config.ts "$@"
