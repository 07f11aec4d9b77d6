#!/bin/sh
# Instructions per decode under callgrind, ours next to the references, for
# each benchmark picture (wall times swing on shared machines; these repeat).
# Usage: bench/image/count_instructions.sh build-bench/bin/bench_image
bench="$1"
out=$(mktemp -d)
count() {  # decoder, function to collect, width, height, subsampled
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect="$2" \
    "$bench" --once "$1" "$3" "$4" "$5" >/dev/null 2>&1
  callgrind_annotate "$out/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'
}
for size in "400 300" "1920 1080"; do
  for sub in 1 0; do
    ours=$(count ours 'JPEG_Decode*' $size $sub)
    turbo=$(count turbo-float '*LibjpegDecode*' $size $sub)
    stb=$(count stb 'stbi_load_from_memory' $size $sub)
    echo "$size 4:$([ $sub = 1 ] && echo 2:0 || echo 4:4): ours $ours, libjpeg-turbo float $turbo, stb_image $stb," \
      "ratio to turbo $(echo "scale=2; $ours / $turbo" | bc)"
  done
done
ours=$(count ours-gif 'GIF_Load*' 0 0 0)
giflib=$(count giflib 'DGifSlurp' 0 0 0)
echo "GIF 640 480: ours $ours, giflib $giflib (slurp only), ratio $(echo "scale=2; $ours / $giflib" | bc)"
rm -rf "$out"
