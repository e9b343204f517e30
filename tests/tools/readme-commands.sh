#!/usr/bin/env bash
# The render tool's section of the README, run as written: its examples (the
# single render, the batches, the xargs and GNU parallel lines against local
# folders) and the messages of its error table, each made to happen.
# Arguments: the source folder and the folder of the built tools.
set -euo pipefail
root=$1 bin=$2
readme="$root/README.md"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" PATH="$bin:$PATH"
mkdir -p "$HOME" "$work/build"
ln -s "$bin" "$work/build/bin"
cd "$work"

fail() { echo "README commands: $*" >&2; exit 1; }

# The README's indented command line that starts with $1, as written.
readme_command() {
  local line
  line=$(grep -m1 -F -- "    $1" "$readme" | sed 's/^    //') || true
  [ -n "$line" ] || fail "the README has no command starting \"$1\""
  printf '%s\n' "$line"
}

run_readme_command() {
  local line
  line=$(readme_command "$1")
  bash -c "$line" >"$work/out.txt" 2>&1 || fail "\"$line\" failed: $(cat "$work/out.txt")"
}

# Fixtures: takes with a sub-folder, and the files of the batch example.
mkdir -p takes/sub more
for f in takes/01.wav takes/02.wav takes/sub/01.wav a.wav b.aif more/c.wav; do
  ferrotone-signal "$f" --seconds 0.5 >/dev/null
done
echo "levels: -18" > takes/notes.txt

run_readme_command "build/bin/ferrotone-signal in.wav"
run_readme_command "build/bin/ferrotone-render in.wav out.wav"
[ -s out.wav ] || fail "the single render wrote no out.wav"

run_readme_command "ferrotone-render -o rendered/ takes/"
grep -q "rendered 2 of 2 files" out.txt || fail "the batch example: $(cat out.txt)"
run_readme_command "ferrotone-render -o rendered/ takes/"
grep -q "already rendered 2" out.txt || fail "the batch example run again: $(cat out.txt)"
run_readme_command "ferrotone-render -o rendered/ a.wav b.aif more/"
[ -s rendered/a.wav ] && [ -s rendered/b.wav ] && [ -s rendered/c.wav ] || fail "the second batch example: $(cat out.txt)"
rm -rf rendered

run_readme_command "find takes -name"
[ ! -s out.txt ] || fail "the xargs line printed: $(cat out.txt)"
[ -s rendered/takes/01.wav ] && [ -s rendered/takes/sub/01.wav ] || fail "the xargs line did not keep the sub-folders apart"
rm -rf rendered

echo ":" > nodes
mkdir -p "$HOME/.parallel" && touch "$HOME/.parallel/will-cite"
run_readme_command "mkdir -p rendered && parallel"
[ ! -s out.txt ] || fail "the parallel line printed: $(cat out.txt)"
[ -s rendered/01.wav ] && [ -s rendered/02.wav ] || fail "the parallel line rendered nothing"

# The automation example, as written, over the single render's input.
sed -n '/^      # ride the input down/,/^$/s/^      //p' "$readme" > example-rides.txt
[ -s example-rides.txt ] || fail "the README has no automation example"
ferrotone-render in.wav rides.wav --automation example-rides.txt --quiet || fail "the automation example was refused"

# The error table: every row's first message, with its names filled in,
# is what the tool says in the case made for it.
printf 'fLaC and what follows' > song.flac.wav
printf 'RIFF\044\000\000\000WAVEfmt \020\000\000\000\002\000\001\000\200\273\000\000\000\167\001\000\002\000\020\000data\000\000\000\000' > adpcm.wav
printf 'RIFF\044\000\000\000WAVEfmt \020\000\000\000\001\000\006\000\200\273\000\000\000\145\004\000\014\000\020\000data\000\000\000\000' > six.wav
head -c 20000 in.wav > truncated.wav
echo "not a state" > state.txt
touch plain
printf '0.5 inputGain -6\nsoon wear 40\n' > rides.txt
declare -A made=(
  ["cannot read input IN: no such file"]="ferrotone-render missing.wav o.wav|IN=$work/missing.wav"
  ["cannot read input IN: not a WAV or AIFF file (it is a FLAC file)"]="ferrotone-render song.flac.wav o.wav|IN=$work/song.flac.wav"
  ["cannot read input IN: its WAV file header is damaged or uses an encoding this tool does not read"]="ferrotone-render adpcm.wav o.wav|IN=$work/adpcm.wav"
  ["input IN is truncated: its header promises N frames, the file holds M"]="ferrotone-render truncated.wav o.wav|IN=$work/truncated.wav"
  ["input IN has 6 channels; only mono and stereo are supported"]="ferrotone-render six.wav o.wav|IN=$work/six.wav"
  ["the output must not be the input file"]="ferrotone-render in.wav in.wav|"
  ["cannot write output OUT: no such folder"]="ferrotone-render in.wav none/o.wav|OUT=$work/none/o.wav"
  ["cannot create\\|write\\|sync\\|close\\|replace OUT: No space left on device"]="FERROTONE_RENDER_FAULT_AT=1 ferrotone-render in.wav o.wav|OUT=$work/o.wav"
  ["state FILE is not a state of this plug-in: ..."]="ferrotone-render in.wav o.wav --load-state state.txt|FILE=$work/state.txt"
  ["cannot write state FILE: ..."]="ferrotone-render in.wav o.wav --save-state none/s.bin|FILE=$work/none/s.bin"
  ["unknown parameter \"X\"; valid IDs: ..."]="ferrotone-render in.wav o.wav -p bogus=1|X=bogus"
  ["cannot make the output folder DIR: ..."]="ferrotone-render -o plain/out in.wav|DIR=$work/plain/out"
  ["automation FILE line N: ..."]="ferrotone-render in.wav o.wav --automation rides.txt|FILE=$work/rides.txt"
)
rows=0
while IFS= read -r message; do
  rows=$((rows + 1))
  [ -n "${made[$message]+set}" ] || fail "the error table's \"$message\" has no case here"
  command=${made[$message]%%|*} name=${made[$message]#*|}
  expected=${message//\\|write\\|sync\\|close\\|replace/}
  if [ -n "$name" ]; then expected=${expected//${name%%=*}/${name#*=}}; fi
  expected=${expected//.../*} expected=${expected// N/ *} expected=${expected// M/ *}
  status=0
  said=$(bash -c "$command" 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 1 ] || fail "\"$command\" exited $status, not 1: $said"
  # shellcheck disable=SC2053
  [[ "$said" == "ferrotone-render: "$expected* ]] || fail "\"$command\" said \"$said\"; the README says \"$message\""
done < <(sed -n '/^| message (after `ferrotone-render: `)/,/^$/s/^| `\([^`]*\)`.*/\1/p' "$readme")
[ "$rows" -eq "${#made[@]}" ] || fail "the error table has $rows rows, the check makes ${#made[@]} cases"

# A malformed command line exits 2, as the README says.
for malformed in "-p =5" "-p speed=" "--fast" "--jobs 0"; do
  status=0
  # shellcheck disable=SC2086
  ferrotone-render in.wav o.wav $malformed >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "ferrotone-render in.wav o.wav $malformed exited $status, not 2"
done
echo "README commands: all ran as written"
