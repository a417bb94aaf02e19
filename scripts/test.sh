#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: host unit tests, front
# end unit tests, browser tests in headless Chromium and desktop tests under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
export LANG=C.UTF-8 LC_ALL=C.UTF-8

bash scripts/build.sh

echo "== Host unit tests"
# Under a display: the drawing program draws SVGs with the web engine.
xvfb-run -a -s "-screen 0 1280x800x24" ctest --test-dir build --output-on-failure -j"$(nproc)"

cd web
echo "== Front end unit tests"
npx vitest run

echo "== Browser tests"
if [ -f tests/browser/pages/vite.config.ts ]; then
  npx vite build --config tests/browser/pages/vite.config.ts --logLevel warn
fi
npx vitest run --config tests/browser/vitest.config.ts

echo "== Desktop tests"
# The test variant of the executable, for the cloud tests: its services are the
# loopback test service and it embeds the test pages. Built here, never shipped.
(cd .. && cmake -S . -B build/test-variant -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARIS_TEST_SERVICES=ON \
  -DKELVARIS_WEB_DIST="$PWD/web/dist" -DKELVARIS_TEST_PAGES="$PWD/web/dist-test" >/dev/null &&
  cmake --build build/test-variant -j"$(nproc)" --target kelvaris)
xvfb-run -a -s "-screen 0 1600x1000x24" npx vitest run --config tests/desktop/vitest.config.ts
