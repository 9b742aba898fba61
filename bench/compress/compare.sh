#!/usr/bin/env bash
# Compares the compression command with the vips and ImageMagick command-line
# tools on the same work, in one run: median wall time and peak memory of
# each, and ratios to vips.
#   bench/compress/compare.sh [build folder] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
bench="$build/bench/compress/kelvadra_compress_bench"
[[ -x $bench ]] || { echo "build $bench first" >&2; exit 1; }
command -v vips >/dev/null && command -v convert >/dev/null && [[ -x /usr/bin/time ]] ||
  { echo "needs vips, convert and GNU time" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" generate "$work/photo.jpg"
# ImageMagick's default limits are below a 6000 x 4000 image in memory.
export MAGICK_MEMORY_LIMIT=4GiB MAGICK_AREA_LIMIT=4GiB

# One timed run: prints "seconds kilobytes".
measure() {
  rm -rf "$work/out"
  mkdir -p "$work/out"
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
  cat "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

tool_command() {  # scenario tool -> the command in the array "cmd"
  local scenario=$1 tool=$2 in="$work/photo.jpg" out="$work/out"
  case "$tool/$scenario" in
    kelvadra/*) cmd=("$bench" "$scenario" "$in" "$out") ;;
    vips/resize-jpeg) cmd=(vips resize "$in" "$out/photo.jpg[Q=80,subsample-mode=off]" 0.32 --kernel lanczos3) ;;
    # Fastest deflate and adaptive row filters, as the command writes PNG.
    vips/resize-png) cmd=(vips resize "$in" "$out/photo.png[compression=1,filter=all]" 0.32 --kernel lanczos3) ;;
    vips/reencode) cmd=(vips copy "$in" "$out/photo.jpg[Q=80,subsample-mode=off]") ;;
    convert/resize-jpeg) cmd=(convert "$in" -filter Lanczos -resize '1920x1280!' -quality 80 -sampling-factor 1x1 "$out/photo.jpg") ;;
    convert/resize-png) cmd=(convert "$in" -filter Lanczos -resize '1920x1280!' -define png:compression-level=1 -define png:compression-filter=5 "$out/photo.png") ;;
    convert/reencode) cmd=(convert "$in" -quality 80 -sampling-factor 1x1 "$out/photo.jpg") ;;
  esac
}

tools=(kelvadra vips convert)
# The tools take turns in every round, so a change in the machine's load
# falls on all of them alike.
sample_scenario() {
  local scenario=$1 tool
  local -a cmd
  for tool in "${tools[@]}"; do : >"$work/samples.$tool"; done
  for ((i = 0; i < runs; i++)); do
    for tool in "${tools[@]}"; do
      tool_command "$scenario" "$tool"
      measure "${cmd[@]}" >>"$work/samples.$tool"
    done
  done
}

summary() {  # tool -> "median_seconds median_peak_MiB"
  local seconds kib
  seconds=$(cut -d' ' -f1 "$work/samples.$1" | median)
  kib=$(cut -d' ' -f2 "$work/samples.$1" | median)
  echo "$seconds $(awk -v k="$kib" 'BEGIN { printf "%.0f", k / 1024 }')"
}

decoded_mib=$(awk 'BEGIN { printf "%.0f", 6000 * 4000 * 3 / 1048576 }')
printf "%-12s %-9s %9s %9s %10s %10s\n" scenario tool median_s peak_MiB time/vips mem/vips
for scenario in resize-jpeg resize-png reencode; do
  sample_scenario "$scenario"
  read -r vips_s vips_mib < <(summary vips)
  for tool in "${tools[@]}"; do
    read -r s mib < <(summary "$tool")
    printf "%-12s %-9s %9.2f %9d %10.2f %10.2f\n" "$scenario" "$tool" "$s" "$mib" \
      "$(awk -v a="$s" -v b="$vips_s" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
      "$(awk -v a="$mib" -v b="$vips_mib" 'BEGIN { print (b > 0 ? a / b : 0) }')"
  done
done
echo "goal: time/vips <= 1.1 and peak <= vips + one decoded image (${decoded_mib} MiB)"
