#!/usr/bin/env bash
# Runs the benchmarks; each prints its ratios against a baseline measured in the same run.
# Pass a name filter to run some of them (for example: scripts/bench.sh model).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh kelvaris
# The editor draws pictures in a program of its own, built beside it.
if cmake --build build --target help | grep -x '\.\.\. kelvaris-picture' >/dev/null; then
  cmake --build build --target kelvaris-picture -j"$(nproc)" >/dev/null
fi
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

# The picture benchmarks set the editor against the editor as built from an
# earlier revision (a commit): its sources are exported into a folder of
# build/ (no worktree, so the repository is left as it is), built there with
# the main tree's installed packages, and rebuilt only when the revision
# changes. The pictures benchmark's is KELVARIS_BENCH_BASELINE, in
# build/bench-baseline; the zoom and browser pictures benchmarks' is
# KELVARIS_BENCH_RECENT_BASELINE, in build/bench-baseline-recent (the browser
# one serves its front end build, src/web/dist).
build_baseline() {
  local revision wanted=$1 base=$2
  revision=$(git rev-parse --verify --quiet "$wanted^{commit}") ||
    { echo "bench baseline: no commit $wanted" >&2; return 1; }
  if [ -x "$base/build/host/kelvaris" ] && [ "$(cat "$base/revision" 2>/dev/null)" = "$revision" ]; then return 0; fi
  echo "bench baseline: building ${revision:0:12} into $base (once per revision)"
  rm -rf "$base"
  mkdir -p "$base/src"
  git archive "$revision" | tar -x -C "$base/src"
  ln -s "$PWD/web/node_modules" "$base/src/web/node_modules"
  (cd "$base/src/web" && npx vite build --logLevel warn) >"$base/web.log" 2>&1 ||
    { echo "bench baseline: front end build failed, see $base/web.log" >&2; return 1; }
  { cmake -S "$base/src" -B "$base/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build "$base/build" --target kelvaris -j"$(nproc)"; } >"$base/host.log" 2>&1 ||
    { echo "bench baseline: host build failed, see $base/host.log" >&2; return 1; }
  echo "$revision" >"$base/revision"
}
build_baseline "${KELVARIS_BENCH_BASELINE:-83dca63}" build/bench-baseline
build_baseline "${KELVARIS_BENCH_RECENT_BASELINE:-a376ba4}" build/bench-baseline-recent

cd web && xvfb-run -a -s "-screen 0 1600x1000x24" npx vitest run --config bench.config.ts "$@"
