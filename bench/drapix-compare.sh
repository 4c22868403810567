#!/bin/sh
# Whole-process time of setting a scaled background: drapix -s beside
# hsetroot -fill and feh --bg-scale, on one Xvfb (1280x1024x24) and the same
# pictures, in rounds (each round runs every program once per picture).
# Prints the best and the median wall time of each, in milliseconds.
# Usage: bench/drapix-compare.sh DRAPIX [ROUNDS]
set -e
drapix=${1:?usage: $0 DRAPIX [ROUNDS]}
rounds=${2:-15}
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
convert -size 1920x1200 plasma:fractal -seed 5 -quality 90 "$work/wide.jpg"
convert -size 800x600 plasma:fractal -seed 6 "$work/small.png"
convert -size 2560x1600 plasma:fractal -seed 7 -quality 90 "$work/large.jpg"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>/dev/null &
xvfb=$!
while [ ! -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=:$(cat "$work/display")
export HOME="$work"
now() { date +%s%N; }
for pic in small.png wide.jpg large.jpg; do
  for prog in drapix hsetroot feh; do : >"$work/$prog.$pic"; done
  r=0
  while [ $r -lt "$rounds" ]; do
    for prog in drapix hsetroot feh; do
      case $prog in
        drapix) set -- "$drapix" -s -c 4 "$work/$pic" ;;
        hsetroot) set -- hsetroot -fill "$work/$pic" ;;
        feh) set -- feh --no-fehbg --bg-scale "$work/$pic" ;;
      esac
      hsetroot -solid '#000000' >/dev/null 2>&1
      t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
      echo $(( (t1 - t0) / 1000 )) >>"$work/$prog.$pic"
    done
    r=$((r + 1))
  done
  for prog in drapix hsetroot feh; do
    sort -n "$work/$prog.$pic" | awk -v p="$prog" -v f="$pic" \
      '{v[NR]=$1} END {printf "%-9s %-10s best %7.1f ms  median %7.1f ms\n", p, f, v[1]/1000, v[int((NR+1)/2)]/1000}'
  done
done
