#!/usr/bin/env bash
# Builds the front end, then the host with the front end embedded in it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
(cd web && npm run build)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
