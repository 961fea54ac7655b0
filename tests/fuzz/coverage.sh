#!/usr/bin/env bash
# Source-based coverage of the product's files over what the fuzz targets run: builds the
# targets with clang's coverage instrumentation beside the fuzzer's (a build folder of its
# own), runs each once over its committed seeds, its stored findings and a corpus folder
# (-runs=0: every input once, nothing new made), and prints the region coverage of each file
# of ListaUni/, text/, sysio/, console/ and tally/ from llvm-cov's report (the tests, the
# system's headers and the generated files left out).
#
#   tests/fuzz/coverage.sh [CORPUS [BUILD]]
#
# CORPUS holds a folder per target, as make fuzz leaves them (default build/fuzz/corpus;
# a missing one is only the seeds). BUILD defaults to build/coverage. JOBS (default 4)
# limits the build's parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
corpus=$(realpath -m "${1:-$top/build/fuzz/corpus}")
build=$(realpath -m "${2:-$top/build/coverage}")
jobs=${JOBS:-4}

# The llvm tools of the clang that builds: a profile from one version does not read in
# another.
version=$(clang++ --version | sed -nE 's/.*clang version ([0-9]+).*/\1/p' | head -n 1)
tool() {
  if command -v "$1-$version" >/dev/null; then echo "$1-$version"; else echo "$1"; fi
}
profdata=$(tool llvm-profdata)
cov=$(tool llvm-cov)

flags="-fprofile-instr-generate -fcoverage-mapping"
configure() {
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLY_FUZZ=ON -DTALLY_WERROR=ON \
    -DCMAKE_CXX_FLAGS="$1" -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
}
# The layers' headers are included through links in the build tree (cmake/layers.cmake),
# and the coverage mapping names a file by the path it was included by: a header would be
# counted under each of its paths, apart. Each layer's folder is mapped back to the source
# tree, so that a header counts once, under its own name. The folders are made by the
# first configure.
configure "$flags"
maps=
for dir in "$build"/layers/*/*; do
  maps+=" -fcoverage-prefix-map=$dir=$top"
done
configure "$flags$maps"
cmake --build "$build" -j "$jobs" >/dev/null

profiles=$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for bin in "$build"/bin/fuzz_*; do
  name=$(basename "$bin")
  target=${name#fuzz_}
  dirs=()
  # An empty folder first: libFuzzer writes what it finds into its first folder, and
  # -runs=0 finds nothing, but the stored inputs stay untouched either way.
  scratch=$profiles/$target.scratch
  mkdir -p "$scratch"
  dirs+=("$scratch")
  for d in "$here/corpus/$target" "$here/regressions/$target" "$corpus/$target"; do
    [[ -d $d ]] && dirs+=("$d")
  done
  inputs=$(find "${dirs[@]}" -type f | wc -l)
  if ! LLVM_PROFILE_FILE="$profiles/$target.profraw" "$bin" -runs=0 -timeout=60 \
    -rss_limit_mb=4096 "${dirs[@]}" >"$profiles/$target.log" 2>&1; then
    echo "$name failed over its inputs (log: $profiles/$target.log)" >&2
    exit 1
  fi
  echo "$name: $inputs inputs"
  objects+=(-object "$bin")
done

"$profdata" merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
# The first object is named without -object. The targets' own functions differ between the
# binaries under one name (LLVMFuzzerTestOneInput), of which llvm-cov warns ("mismatched
# data"); the product's files are the same code in every binary. The full report, with
# functions, lines and branches, is kept beside the profiles.
"$cov" report -instr-profile="$profiles/all.profdata" "${objects[@]:1}" \
  -ignore-filename-regex='(^/usr/|/tests/|/generated/|/bench/)' 2>/dev/null |
  sed "s|$top/||" >"$profiles/report.txt"
echo "full report: $profiles/report.txt"
awk 'NR == 1 { printf "%-40s %8s %8s %8s\n", "file", "regions", "missed", "cover"; next }
     /^-+$/ { next }
     { printf "%-40s %8s %8s %8s\n", $1, $2, $3, $4 }' "$profiles/report.txt"
