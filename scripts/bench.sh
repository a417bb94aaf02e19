#!/usr/bin/env bash
# Runs the benchmarks; each prints its ratios against a baseline measured in the same run.
# Pass a name filter to run some of them (for example: scripts/bench.sh model).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# The files and library benchmarks run the host's benchmark programs; the
# telemetry benchmark calls host commands through host_command_pipe.
cmake --build build --target save_project_bench library_list_bench host_command_pipe -j"$(nproc)" >/dev/null
cd web && npx vitest run --config bench.config.ts "$@"
