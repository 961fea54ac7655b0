#!/usr/bin/env bash
# Runs every fuzz target of a TALLY_FUZZ build (in its bin/) for the given number of
# seconds, all at once, each from its committed seed corpus. New inputs go to a scratch
# folder in the build, so the committed corpus stays small. Fails when any target
# reports a finding.
set -uo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)

declare -A max_len=([fuzz_merge]=4096 [fuzz_batch]=4096 [fuzz_dialogue]=4096 [fuzz_keys]=512
                    [fuzz_console_keys]=1024 [fuzz_line_editor]=1024 [fuzz_stream_input]=8192
                    [fuzz_terminal_output]=1024 [fuzz_stream_output]=4096 [fuzz_progress]=1024
                    [fuzz_terminal_mode]=512)
pids=()
names=()
for name in "${!max_len[@]}"; do
  seeds=$here/corpus/${name#fuzz_}
  scratch=$build/corpus/${name#fuzz_}
  artifacts=$build/artifacts
  mkdir -p "$scratch" "$artifacts"
  dict=()
  case $name in fuzz_merge | fuzz_batch | fuzz_dialogue) dict=(-dict="$here/data_files.dict") ;; esac
  "$build/bin/$name" -max_total_time="$seconds" -max_len="${max_len[$name]}" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "${dict[@]}" \
    "$scratch" "$seeds" >"$build/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

failed=0
passed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$name.log" | grep -o '[0-9]*$')
    # The last status line: "#N DONE cov: EDGES ft: FEATURES corp: INPUTS/SIZE ...".
    coverage=$(grep -E '^#[0-9]+' "$build/$name.log" | tail -n 1 |
      sed -nE 's/.* cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/\1 edges, \2 features, \3 inputs/p')
    echo "$name: ${runs:-?} executions, ${coverage:-no coverage figures}, no finding"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "$name: FINDING (log: $build/$name.log)"
    grep -E 'ERROR|property failed|SUMMARY|Test unit written' "$build/$name.log" | head -20
  fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
