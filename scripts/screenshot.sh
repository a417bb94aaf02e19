#!/usr/bin/env bash
# Pictures the editor with the sample project in headless Chromium: every window
# size it is tried at, in English and Chinese, with the file menu, the help and
# the search bar open; the cloud views against the test cloud service at full
# and compact width (into build/screenshots, or $KELVARIS_SCREENSHOTS); and
# the small picture the README shows (docs/editor.png). Run it again when the
# look changes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cd web
npm run build
npx vitest run --config tests/screenshots/vitest.config.ts
echo "Pictures in ${KELVARIS_SCREENSHOTS:-build/screenshots} and docs/editor.png"
