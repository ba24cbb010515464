#!/bin/sh
# Pictures of Folioview's main window, a page viewer, the printer and options dialogs, the server windows
# and the find bar with a page of its hits on the demo package, and of the sample DIVIR Oda form in a viewer, for the README. Runs the program
# under a virtual X display with its
# hidden --screenshot switch, which grabs the windows into docs/ and ends the program. A print
# server of its own, with a few queues, fills the printer list.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
cmake --build "$BUILD" --target folioview
HOME_DIR=$(mktemp -d)
CUPSD_PID=
cleanup() {
  [ -n "$CUPSD_PID" ] && kill "$CUPSD_PID" 2>/dev/null || true
  rm -rf "$HOME_DIR"
}
trap cleanup EXIT
mkdir -p "$ROOT/docs"

if command -v cupsd >/dev/null 2>&1 || [ -x /usr/sbin/cupsd ]; then
  C="$HOME_DIR/cups"
  mkdir -p "$C/spool/tmp" "$C/cache" "$C/state" "$C/log" "$C/ppd" "$C/run"
  PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  USER_NAME=$(id -un); GROUP_NAME=$(id -gn)
  if [ "$(id -u)" -eq 0 ]; then USER_NAME=lp; GROUP_NAME=lp; fi
  printf 'LogLevel warn\nListen 127.0.0.1:%s\nDefaultAuthType None\nBrowsing Off\nWebInterface No\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n' \
    "$PORT" > "$C/cupsd.conf"
  printf 'ServerRoot %s\nRequestRoot %s/spool\nTempDir %s/spool/tmp\nCacheDir %s/cache\nStateDir %s/state\nAccessLog %s/log/access_log\nErrorLog %s/log/error_log\nPageLog %s/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSandboxing Relaxed\nUser %s\nGroup %s\n' \
    "$C" "$C" "$C" "$C" "$C" "$C" "$C" "$C" "$USER_NAME" "$GROUP_NAME" > "$C/cups-files.conf"
  cat > "$C/printers.conf" <<CONF
<Printer Accounts-Laser>
State Idle
Accepting Yes
DeviceURI usb://HP/LaserJet%204250
Location 2nd floor
</Printer>
<Printer Closing-Fax>
State Idle
Accepting Yes
DeviceURI socket://fax1.example.com:9100
</Printer>
<Printer LaserA>
State Idle
Accepting Yes
DeviceURI lpd://SRV1/LaserA
Location Loan office
</Printer>
CONF
  if [ "$(id -u)" -eq 0 ]; then chown -R lp:lp "$C"; chmod 755 "$C" "$HOME_DIR"; fi
  /usr/sbin/cupsd -c "$C/cupsd.conf" -s "$C/cups-files.conf" -f &
  CUPSD_PID=$!
  export CUPS_SERVER="127.0.0.1:$PORT"
  sleep 2
fi

# The viewer opens at a zoom where the page's print can be read.
mkdir -p "$HOME_DIR/config/Quillory"
printf '[General]\nPageScale=40\n' > "$HOME_DIR/config/Quillory/Folioview.conf"
HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/config" APPDATA="$HOME_DIR" xvfb-run -a "$BUILD/app/folioview" "$ROOT/samples/demo.qrb" \
  "--screenshot=$ROOT/docs/folioview"
ls -l "$ROOT/docs/folioview-netparcels.png" "$ROOT/docs/folioview-login.png" "$ROOT/docs/folioview-email.png"
ls -l "$ROOT/docs/folioview-find.png" "$ROOT/docs/folioview-find-page.png"
ls -l "$ROOT/docs/folioview-main.png" "$ROOT/docs/folioview-viewer.png" \
  "$ROOT/docs/folioview-printer.png" "$ROOT/docs/folioview-options.png" "$ROOT/docs/folioview-options-system.png"

# The sample DIVIR Oda opened on its own: only its viewer picture is kept. The browser engine
# refuses to run its sandbox as root.
FORM_SHOTS="$HOME_DIR/form"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox; fi
HOME="$HOME_DIR" APPDATA="$HOME_DIR" xvfb-run -a "$BUILD/app/folioview" "$ROOT/samples/loan-estimate.xml" \
  "--screenshot=$FORM_SHOTS"
cp "$FORM_SHOTS-viewer.png" "$ROOT/docs/folioview-divir-oda.png"
ls -l "$ROOT/docs/folioview-divir-oda.png"
