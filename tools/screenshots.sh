#!/bin/sh
# Pictures of Folioview's main window and a page viewer on the demo package, for the README.
# Runs the program under a virtual X display with its hidden --screenshot switch, which grabs
# both windows into docs/ and ends the program.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
cmake --build "$BUILD" --target folioview
HOME_DIR=$(mktemp -d)
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$ROOT/docs"
HOME="$HOME_DIR" APPDATA="$HOME_DIR" xvfb-run -a "$BUILD/app/folioview" "$ROOT/samples/demo.qrb" \
  "--screenshot=$ROOT/docs/folioview"
ls -l "$ROOT/docs/folioview-main.png" "$ROOT/docs/folioview-viewer.png"
