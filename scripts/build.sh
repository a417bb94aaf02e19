#!/usr/bin/env bash
# Builds the front end, then the host with the front end embedded in it. Names
# of build targets may follow (scripts/run.sh builds only "kelvaris"); without
# any, everything is built, the host's unit tests included. Only what changed is
# rebuilt: the front end when a file under web/ or config/ is newer than its
# last build, the host as make decides.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# The front end's inputs: web/ without its installed packages and build
# outputs, the shared tables in config/, and the benchmark sources the type
# check covers. The stamp is taken before the build starts, so a file saved
# while it runs is seen next time.
mkdir -p build
stamp=build/web-dist.stamp
changed_web_inputs() {
  [ -f "$stamp" ] && [ -f web/dist/index.html ] || return 0
  # Folders count too (a file removed from public/ changes the build), except
  # web/ itself, which its build outputs change.
  [ -n "$(find web config bench \
    \( -path web/node_modules -o -path web/dist -o -path web/dist-test \) -prune -o \
    \( -path web -o -path 'bench/*' -type f ! -name '*.ts' ! -name '*.tsx' \) -o \
    -newer "$stamp" -print -quit)" ]
}
if changed_web_inputs; then
  touch build/web-dist.stamp.new
  (cd web && npm run build)
  mv build/web-dist.stamp.new "$stamp"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
