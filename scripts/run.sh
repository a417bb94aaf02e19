#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor. Extra arguments are
# passed on (for example: --automation DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/host/kelvaris "$@"
