#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each one
# for a set time, seeded with the test corpus (tests/data/corpus.tar.xz) copied into a scratch
# directory. A crash stops the script with the target's report and leaves
# the crashing input under $FUZZ_OUT (default build-fuzz/findings/).
#
#   scripts/fuzz.sh [seconds-per-target] [target...]
#
# Without targets every one runs. JOBS sets the build parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
shift || true
BUILD=${FUZZ_BUILD:-build-fuzz}
JOBS=${JOBS:-2}
ALL=(text_file config dir_listing diz_reader cleanup key_decoder arj_reader archive_reader
     archiver_command ini_rewrite keyword_load)
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=("${ALL[@]}")

# The "fuzz" configuration of CMakePresets.json (clang, the fuzz targets only).
CC=clang CXX=clang++ cmake --preset fuzz -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target $(printf '%s_fuzz ' "${TARGETS[@]}")

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tidylist-fuzz-run-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
if [ -n "${TIDYLIST_CORPUS:-}" ]; then
  CORPUS_SRC=$TIDYLIST_CORPUS
else
  tar -xJf tests/data/corpus.tar.xz -C "$WORK"
  CORPUS_SRC=$WORK/corpus
fi
OUT=${FUZZ_OUT:-$BUILD/findings}
mkdir -p "$OUT"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Seeds: listings for the readers, descriptions for the description
# readers, the sample INI files, a few terminal byte strings, and ARJ
# archives.
seed_dir() {
  local target=$1 dir=$WORK/seeds-$1
  mkdir -p "$dir"
  case $target in
    text_file|dir_listing)
      [ -d "$CORPUS_SRC/walnut/DIRS" ] &&
        find "$CORPUS_SRC/walnut/DIRS" -type f -size -64k | head -60 | xargs -r cp -t "$dir"
      cp examples/board/LISTS/* "$dir" 2>/dev/null || true ;;
    diz_reader|cleanup)
      [ -d "$CORPUS_SRC/diz" ] && cp "$CORPUS_SRC"/diz/* "$dir" ;;
    config)
      cp examples/board/TIDYLIST.INI "$dir/" 2>/dev/null || true
      printf 'D=C:\\UPLOAD\r\nE=c:\\lists\\new.txt\r\nLIMIT=12\r\nGONE=warez~bbs\r\n' >"$dir/ini1" ;;
    arj_reader)
      # Archives of the sample board's listings by every method, and the
      # packed data of their first members for the unpacker alone.
      if command -v arj >/dev/null; then
        for m in 0 1 2 3 4; do
          arj a -e -m$m -y "$dir/m$m.arj" examples/board/LISTS/* >/dev/null 2>&1 || true
        done
        python3 - "$dir" <<'PY' || true
import struct, sys, glob, os
for path in glob.glob(os.path.join(sys.argv[1], 'm[1-4].arj')):
    d = open(path, 'rb').read()
    at = 4 + struct.unpack_from('<H', d, 2)[0] + 4 + 2      # past the main header
    size = struct.unpack_from('<H', d, at + 2)[0]
    basic = d[at + 4:at + 4 + size]
    method, packed, original = basic[5], *struct.unpack_from('<II', basic, 12)
    start = at + 4 + size + 4 + 2
    with open(path + '.packed', 'wb') as out:
        out.write(bytes([0x80, method - 1]) + struct.pack('<H', original & 0xFFFF) +
                  d[start:start + packed])
PY
      fi ;;
    archive_reader)
      # Small ZIP and LZH archives of the corpus, each behind the byte that
      # picks its format (even: ZIP, odd: LZH).
      if [ -d "$CORPUS_SRC/walnut" ]; then
        find "$CORPUS_SRC/walnut" -type f -iname '*.zip' -size -48k | head -20 |
          while read -r f; do { printf '\000'; cat "$f"; } >"$dir/$(basename "$f").z"; done
        find "$CORPUS_SRC/walnut" -type f -iname '*.lzh' -size -48k | head -10 |
          while read -r f; do { printf '\001'; cat "$f"; } >"$dir/$(basename "$f").l"; done
      fi ;;
    archiver_command)
      printf 'PKUNZIP C:\\UP\\FOO.ZIP FILE_ID.DIZ /O > NUL' >"$dir/c1"
      printf 'ARJ E -Y C:\\UP\\A.ARJ Z:\\ FILE_ID.DIZ >nul' >"$dir/c2"
      printf 'LHA A C:\\UP\\B.LZH C:\\BBS\\MSG\\*.*' >"$dir/c3"
      printf 'PKZIP -M C:\\UP\\C.ZIP Z:\\FILE_NFO.DIZ > Z:\\OUT.TXT' >"$dir/c4" ;;
    ini_rewrite)
      # Two edits (D and LIMIT) before the sample INI file.
      { printf '\x02\x00D\x08C:\\FILES\x04LIMIT\x014'
        cat examples/board/TIDYLIST.INI; } >"$dir/ini1" 2>/dev/null || true ;;
    keyword_load)
      cp examples/board/KEYWORDS.TXT "$dir/" 2>/dev/null || true
      printf '1|ZIP||C:\\L.TXT|C:\\Z\r\n; remark\r\n256|X||C:\\L|C:\\Z\r\n\032' >"$dir/k1" ;;
    key_decoder)
      printf '\033[A\033[1;5D\033OP\033[27;5;13~\033[13;5u\033' >"$dir/k1"
      printf 'abc\r\t\177\303\251\033x' >"$dir/k2" ;;
  esac
  echo "$dir"
}

for target in "${TARGETS[@]}"; do
  seeds=$(seed_dir "$target")
  live=$WORK/live-$target
  mkdir -p "$live"
  echo "== $target: ${SECONDS_EACH}s, $(ls "$seeds" | wc -l) seeds"
  start=$(date +%s)
  if ! "$BUILD/fuzz/${target}_fuzz" -max_total_time="$SECONDS_EACH" -max_len=65536 \
      -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$OUT/${target}-" "$live" "$seeds" 2>"$WORK/$target.log"; then
    tail -60 "$WORK/$target.log"
    echo "== $target FAILED after $(( $(date +%s) - start ))s; inputs in $OUT" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|cov: ' "$WORK/$target.log" | tail -3
  echo "== $target: clean after $(( $(date +%s) - start ))s"
done
