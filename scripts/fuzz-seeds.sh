# Sourced by the fuzzing scripts: the first inputs of the fuzz targets.
#   open_seeds DIR SAMPLES CUT
#     the first CUT bytes of every sample (.mdb and .accdb under SAMPLES)
#   write_seeds DIR SAMPLES CUT DOVEKDB
#     inputs of jet_write_fuzz (see fuzz/write_script.h): as base, the same
#     cuts of the samples and, made by the engine itself (DOVEKDB is the
#     dovekdb tool), a new day-book base and one with rows; each followed by
#     a fixed pseudo-random script of writes and the script's length.

open_seeds() {
  local dir="$1" samples="$2" cut="$3"
  find "$samples" \( -name '*.mdb' -o -name '*.accdb' \) -print0 |
    while IFS= read -r -d '' sample; do
      head -c "$cut" "$sample" >"$dir/$(basename "$sample")"
    done
}

# A script of $2 bytes (1..255, never zero: every byte a choice), the same
# for the same seed $1, followed by its two-byte length.
write_script() {
  local seed="$1" length="$2"
  LC_ALL=C awk -v seed="$seed" -v n="$length" \
    'BEGIN { srand(seed); for (i = 0; i < n; i++) printf "%c", 1 + int(rand() * 255) }'
  printf "\\x$(printf %02x $((length % 256)))\\x$(printf %02x $((length / 256)))"
}

write_seeds() {
  local dir="$1" samples="$2" cut="$3" dovekdb="$4" bases name seed=1
  bases="$(mktemp -d)"
  find "$samples" \( -name '*.mdb' -o -name '*.accdb' \) -not -path '*/protected/*' -print0 |
    while IFS= read -r -d '' sample; do
      head -c "$cut" "$sample" >"$bases/cut-$(basename "$sample")"
    done
  # A fixed creation time: the same seeds on every run and every machine.
  SOURCE_DATE_EPOCH=1700000000 "$dovekdb" newbase "$bases/new.mdb" >/dev/null
  SOURCE_DATE_EPOCH=1700000000 "$dovekdb" newbase "$bases/rows.mdb" >/dev/null
  SOURCE_DATE_EPOCH=1700000000 "$dovekdb" newbase "$bases/new2010.accdb" --format 2010 >/dev/null
  for n in $(seq 1 40); do
    echo "{\"expenses_no\":$n,\"description\":\"item $n\",\"payee\":\"payee $((n % 7))\",\"pmt_method\":$((n % 3 + 1)),\"amount\":$((n * 13))}"
  done | "$dovekdb" import "$bases/rows.mdb" Expenses >/dev/null
  for base in "$bases"/*; do
    name="$(basename "$base")"
    for length in 48 160; do
      { cat "$base"; write_script "$seed" "$length"; } >"$dir/${name%.*}-$length"
      seed=$((seed + 1))
    done
  done
  rm -rf "$bases"
}
