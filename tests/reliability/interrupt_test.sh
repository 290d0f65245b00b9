#!/usr/bin/env bash
# Kills the built tidylist (SIGKILL) at many moments of an unattended run
# over a board whose uploads are described by their FILE_ID.DIZ, by a check
# listing or not at all, and partly moved by key words; the archives are
# tested and looked up by content, and the damaged ones and the duplicates
# go to HOLD. After every kill:
#   - every upload is whole in the upload directory, its file area or HOLD;
#   - every listing ends in a whole line, and every entry in it is complete
#     (exactly the entry an uninterrupted run writes);
# then a new run finishes the job: the end state equals that of one
# uninterrupted run, with no entry twice.
#
#   tests/reliability/interrupt_test.sh [kills] [tidylist-binary]
#
# The kills come after waits spread over the length of one run. With
# SYSCALLS=1 (needs strace) they come instead at fixed points: just before
# the n-th write, unlink, rename, fsync or ftruncate of the program itself,
# for every n the run reaches (every STEP-th n with STEP set), so that no
# window between two steps of writing an entry or moving a file is missed.
set -euo pipefail
cd "$(dirname "$0")/../.."
KILLS=${1:-40}
BIN=$(realpath "${2:-${TIDYLIST:-build-test/tidylist}}")
[ -x "$BIN" ] || { echo "no tidylist binary at $BIN" >&2; exit 2; }
for p in zip unzip sqlite3; do
  command -v $p >/dev/null || { echo "SKIP: $p missing"; exit 0; }
done
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tidylist-interrupt-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export TMPDIR=$WORK/tmp
mkdir -p "$TMPDIR"

run() {  # run <board>: one headless batch in that board
  (cd "$1" && TIDYLIST_DRIVE_C="$1" "$BIN" </dev/null >"$1/.out" 2>"$1/.err")
}

# ---- The template board. ----
T=$WORK/template
mkdir -p "$T/UPLOAD" "$T/LISTS" "$T/AREA" "$T/HOLD" "$WORK/stage"
printf 'D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEWFILES.TXT\r\nS=Y\r\nREADME=YES\r\n' \
  >"$T/TIDYLIST.INI"
printf 'TEST=YES\r\nDUPES=YES\r\nHOLD=C:\\HOLD\\\r\n' >>"$T/TIDYLIST.INI"
: >"$T/LISTS/DIR1"
for i in $(seq -w 1 24); do
  case $((10#$i % 4)) in
    0) # moved by its key word
       printf 'Tool %s - MOVEME to the area\r\nSecond line of %s\r\nThird line\r\n' "$i" "$i" \
         >"$WORK/stage/FILE_ID.DIZ"
       (cd "$WORK/stage" && zip -q "$T/UPLOAD/MOV$i.ZIP" FILE_ID.DIZ) ;;
    1) # stays, described by its own FILE_ID.DIZ
       printf 'Game %s - stays in the uploads\r\nwith a second line\r\n' "$i" \
         >"$WORK/stage/FILE_ID.DIZ"
       (cd "$WORK/stage" && zip -q "$T/UPLOAD/DIZ$i.ZIP" FILE_ID.DIZ) ;;
    2) # described by the check listing
       head -c $((1000 + 10#$i)) /dev/urandom >"$T/UPLOAD/CHK$i.BIN"
       printf 'CHK%s.BIN      1  01-01-94  Listed before, entry %s\r\n' "$i" "$i" >>"$T/LISTS/DIR1"
       printf '                               | its continuation line\r\n' >>"$T/LISTS/DIR1" ;;
    3) # nothing known about it
       head -c $((2000 + 10#$i)) /dev/urandom >"$T/UPLOAD/NON$i.DAT" ;;
  esac
  rm -f "$WORK/stage/FILE_ID.DIZ"
done
# For HOLD: a truncated archive, a copy of an upload described by its
# FILE_ID.DIZ and a copy of one that is moved (both after their originals
# in name order).
head -c 60 "$T/UPLOAD/DIZ01.ZIP" >"$T/UPLOAD/BAD01.ZIP"
cp "$T/UPLOAD/DIZ05.ZIP" "$T/UPLOAD/DUP05.ZIP"
cp "$T/UPLOAD/MOV04.ZIP" "$T/UPLOAD/ZZM04.ZIP"
# The key-word table: made empty by a first run over an empty upload
# directory, then given one record.
mkdir -p "$WORK/empty/UPLOAD" "$WORK/empty/LISTS"
cp "$T/TIDYLIST.INI" "$WORK/empty/"
run "$WORK/empty" || true
[ -f "$WORK/empty/ZEVUZOVE.DB" ] || { echo "tidylist made no ZEVUZOVE.DB" >&2; cat "$WORK/empty/.err" >&2; exit 1; }
cp "$WORK/empty/ZEVUZOVE.DB" "$T/"
pad() { printf "%-${2}s" "$1"; }
REC="$(pad MOVEME 15)$(pad '' 15)$(pad 'C:\LISTS\AREA.DIR' 40)$(pad 'C:\AREA\' 40)"
KEY="$(pad MOVEME 15)$(pad '' 15)"
sqlite3 "$T/ZEVUZOVE.DB" "INSERT INTO records(key, record) VALUES \
  (CAST(char(1) || '$KEY' AS BLOB), CAST(char(1) || '${REC//\'/\'\'}' AS BLOB));"
UPLOADS=$(cd "$T/UPLOAD" && ls)

# Entries of a listing, one line each ("name|line|line..."), sorted.
entries() {
  [ -f "$1" ] || return 0
  awk '{ sub(/\r$/, "") }
       substr($0, 1, 12) ~ /[^ ]/ { if (e != "") print e; e = $0; next }
       { e = e "|" $0 }
       END { if (e != "") print e }' "$1" | sort
}
# Where each upload is, whole: "name UPLOAD", "name AREA", "name HOLD"
# (each place that has it).
places() {
  local b=$1 f
  for f in $UPLOADS; do
    for d in UPLOAD AREA HOLD; do
      if [ -f "$b/$d/$f" ] && cmp -s "$b/$d/$f" "$T/UPLOAD/$f"; then echo "$f $d"; fi
    done
  done
}

# ---- One uninterrupted run: the state every interrupted one must reach. ----
R=$WORK/reference
cp -a "$T" "$R"
start=$(date +%s%N)
run "$R"
took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
entries "$R/LISTS/NEWFILES.TXT" >"$WORK/ref.new"
entries "$R/LISTS/AREA.DIR" >"$WORK/ref.area"
places "$R" >"$WORK/ref.places"
[ "$(grep -c ' AREA$' "$WORK/ref.places")" -eq 6 ] || { echo "reference run moved $(grep -c ' AREA$' "$WORK/ref.places") files, not 6" >&2; cat "$R/.out" "$R/.err" >&2; exit 1; }
[ "$(wc -l <"$WORK/ref.new")" -eq 18 ] || { echo "reference run listed $(wc -l <"$WORK/ref.new") entries, not 18" >&2; exit 1; }
[ "$(grep -c ' HOLD$' "$WORK/ref.places")" -eq 3 ] || { echo "reference run held $(grep -c ' HOLD$' "$WORK/ref.places") files, not 3" >&2; cat "$R/.out" "$R/.err" >&2; exit 1; }
echo "reference run: ${took_ms} ms, 18 entries in the export listing, 6 files moved, 3 held"

fail=0
problem() { echo "kill $k after ${delay_ms} ms: $*" >&2; fail=$((fail + 1)); }

# ---- One kill: "ms:N" after a wait of N ms, or "syscall:n" just before
# the program's n-th such call. Returns 1 when the run ended before it. ----
k=0
one_kill() {
  local point=$1 reached=0
  k=$((k + 1))
  delay_ms=$point
  B=$WORK/board-$k
  cp -a "$T" "$B"
  case $point in
    ms:*)
      local ms=${point#ms:}
      (cd "$B" && TIDYLIST_DRIVE_C="$B" exec "$BIN" </dev/null >"$B/.out" 2>"$B/.err") &
      local pid=$!
      sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
      kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true ;;
    *)
      local sc=${point%:*} n=${point##*:}
      # In the background, so that the shell does not report each kill.
      (cd "$B" && TIDYLIST_DRIVE_C="$B" exec strace -qq -o /dev/null -e trace="$sc" \
         -e inject="$sc":signal=SIGKILL:when="$n" "$BIN" </dev/null >"$B/.out" 2>"$B/.err") &
      if wait $!; then reached=1; fi ;;
  esac
  check_board
  return $reached
}

check_board() {
  # No upload lost.
  for f in $UPLOADS; do
    grep -q "^$f " <(places "$B") || problem "$f is nowhere whole"
  done
  # Whole lines, complete entries.
  for l in NEWFILES.TXT AREA.DIR; do
    [ -f "$B/LISTS/$l" ] || continue
    if [ -s "$B/LISTS/$l" ] && [ "$(tail -c 2 "$B/LISTS/$l" | od -An -c | tr -d ' ')" != '\r\n' ]; then
      problem "$l ends in a torn line"
    fi
    ref=$WORK/ref.new; [ $l = AREA.DIR ] && ref=$WORK/ref.area
    while IFS= read -r e; do
      grep -qxF -- "$e" "$ref" || grep -qxF -- "$e" "$WORK/ref.new" || problem "$l holds a partial or foreign entry: $e"
    done < <(entries "$B/LISTS/$l")
  done

  # A new run finishes the job, duplicating nothing.
  run "$B" || problem "the run after the kill failed"
  entries "$B/LISTS/NEWFILES.TXT" | diff -q - "$WORK/ref.new" >/dev/null ||
    problem "export listing differs after the rerun: $(entries "$B/LISTS/NEWFILES.TXT" | diff - "$WORK/ref.new" | head -5)"
  entries "$B/LISTS/AREA.DIR" | diff -q - "$WORK/ref.area" >/dev/null ||
    problem "area listing differs after the rerun: $(entries "$B/LISTS/AREA.DIR" | diff - "$WORK/ref.area" | head -5)"
  places "$B" | diff -q - "$WORK/ref.places" >/dev/null ||
    problem "files not where one run puts them: $(places "$B" | diff - "$WORK/ref.places" | head -5)"
  rm -rf "$B"
}

if [ "${SYSCALLS:-0}" = 1 ]; then
  command -v strace >/dev/null || { echo "SKIP: strace missing"; exit 0; }
  for sc in write unlink,unlinkat rename,renameat,renameat2 fsync,fdatasync ftruncate pwrite64; do
    n=1
    # Until the run gets through without reaching the n-th call.
    while one_kill "$sc:$n"; do n=$((n + ${STEP:-1})); done
    echo "$sc: $((n - 1)) points"
  done
else
  for i in $(seq 1 "$KILLS"); do one_kill "ms:$(( (took_ms * 11 / 10) * i / KILLS ))" || true; done
fi

echo "$k kill points, $fail problems"
[ "$fail" -eq 0 ]
