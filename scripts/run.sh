#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor. Extra arguments are
# passed on (for example: --automation DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the editor: the host's tests are built by scripts/test.sh.
bash scripts/build.sh kelvaris
exec build/host/kelvaris "$@"
