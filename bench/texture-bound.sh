#!/bin/sh
# Start-up with an 8192 x 8192 PNG (one colour, a small file) as the title
# bar textures: for each window manager binary given, a fresh Xvfb
# (1280x1024x24) and an empty home whose Corvane domain names the picture
# for the focused (scaled) and unfocused (tiled) title bars. Prints, per
# round, the wall time from the start until the manager has published
# _CORVANE_WM_PROTOCOLS on the root (polled every 10 ms), its peak resident
# memory (VmHWM) at that moment, and whether it warned about the picture.
# Usage: bench/texture-bound.sh [-r ROUNDS] CORVANE...
set -e
rounds=3
if [ "${1:-}" = -r ]; then rounds=$2; shift 2; fi
[ $# -gt 0 ] || { echo "usage: $0 [-r ROUNDS] CORVANE..." >&2; exit 2; }
work=$(mktemp -d)
xvfb=
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
python3 - "$work/huge.png" <<'PY'
import struct, sys, zlib
w = h = 8192
def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)
row = b"\0" + b"\0" * (w // 8)
raw = zlib.compress(row * h, 9)
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n")
    f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 1, 3, 0, 0, 0)))
    f.write(chunk(b"PLTE", bytes([200, 40, 40, 0, 0, 0])))
    f.write(chunk(b"IDAT", raw))
    f.write(chunk(b"IEND", b""))
PY
echo "picture: $(stat -c %s "$work/huge.png") bytes, 8192 x 8192"
for wm in "$@"; do
  r=0
  while [ $r -lt "$rounds" ]; do
    rm -f "$work/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>/dev/null &
    xvfb=$!
    while [ ! -s "$work/display" ]; do sleep 0.05; done
    home="$work/home"
    rm -rf "$home"; mkdir -p "$home/GNUstep/Defaults" "$home/pix"
    cp "$work/huge.png" "$home/pix/"
    printf '{ PixmapPath = ("%s"); FTitleBack = (spixmap, huge.png, black); UTitleBack = (tpixmap, huge.png, gray); }\n' \
      "$home/pix" >"$home/GNUstep/Defaults/Corvane"
    t0=$(date +%s%N)
    DISPLAY=:$(cat "$work/display") HOME="$home" X11ROOT= "$wm" >"$work/out" 2>"$work/err" &
    pid=$!
    until DISPLAY=:$(cat "$work/display") xprop -root _CORVANE_WM_PROTOCOLS 2>/dev/null | grep -q =; do
      kill -0 $pid 2>/dev/null || break
      sleep 0.01
    done
    t1=$(date +%s%N)
    peak=$(awk '/VmHWM/ {print $2}' /proc/$pid/status 2>/dev/null || echo 0)
    warned=no
    grep -q "huge.png.*too large" "$work/err" && warned=yes
    printf '%s round %d: ready after %.1f ms, peak RSS %.1f MiB, warned: %s\n' "$wm" $r \
      "$(echo "($t1 - $t0) / 1000000" | bc -l)" "$(echo "${peak:-0} / 1024" | bc -l)" $warned
    kill $pid 2>/dev/null; wait $pid 2>/dev/null || true
    kill $xvfb; wait $xvfb 2>/dev/null || true
    r=$((r + 1))
  done
done
