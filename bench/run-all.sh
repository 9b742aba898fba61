#!/usr/bin/env bash
# Runs every benchmark against a built tree and prints their figures.
#   bench/run-all.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
export KELVADRA_BIN=$PWD/$build/kelvadra

echo "== start-up and idle memory"
node bench/startup/measure-startup.mjs 7
echo "== file-to-file compression against the vips and convert tools"
bench/compress/compare.sh "$build" 5
echo "== in-page compression of a batch of photos"
node bench/page/run.mjs 20,100,300p,20t 4000 3000
echo "== bytes across the bridge: a large file and a large image"
node bench/files/transfer.mjs 50 64
echo "== drops and exports in the page"; KELVADRA_DRAG_SOURCE=$PWD/$build/tests/e2e/kelvadra_drag_source node bench/page/dropExport.mjs 30 6 100
