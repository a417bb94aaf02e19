#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: host unit tests, front
# end unit tests, browser tests in headless Chromium and desktop tests under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
export LANG=C.UTF-8 LC_ALL=C.UTF-8

bash scripts/build.sh

echo "== Host unit tests"
ctest --test-dir build --output-on-failure -j"$(nproc)"

cd web
echo "== Front end unit tests"
npx vitest run

echo "== Browser tests"
if [ -f tests/browser/pages/vite.config.ts ]; then
  npx vite build --config tests/browser/pages/vite.config.ts --logLevel warn
fi
npx vitest run --config tests/browser/vitest.config.ts

echo "== Desktop tests"
xvfb-run -a -s "-screen 0 1600x1000x24" npx vitest run --config tests/desktop/vitest.config.ts
