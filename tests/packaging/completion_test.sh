#!/usr/bin/env bash
# The bash completion, called as bash calls it: COMP_WORDS and COMP_CWORD as bash splits
# the line (with '=' among COMP_WORDBREAKS, as by default, unless said), then COMPREPLY.
#
#   completion_test.sh COMPLETION_FILE TALLY
set -u
completion=$(realpath "$1")
tally=$(realpath "$2")
# shellcheck source=/dev/null
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.txt "b c.txt" ./-x.txt
mkdir sub

failures=0
# expect "WORDS OFFERED, SORTED" WORD... : the last word is the one completed.
expect() {
    local want=$1
    shift
    COMP_WORDS=(tally "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _tally
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' ')
    if [[ $got != "$want" ]]; then
        echo "FAIL: tally $* -> [$got], want [$want]"
        failures=$((failures + 1))
    fi
}

all_options="-- --files0-from= --format= --help --per-city --quiet --version -V -h -q"
all_files="-x.txt a.txt b c.txt sub"

# Options, and --format= alone for --fo (it waits for its value).
expect "$all_options" -
expect "-- --files0-from= --format= --help --per-city --quiet --version" --
expect "--version" --v
expect "--files0-from= --format=" --f
expect "--format=" --fo
expect "--files0-from=" --fi
expect "--per-city" --p
expect "-q" -q

# The value of --format in every form: its own word, after '=' (a word of its own for
# bash), a unique prefix of the option, and '=' kept inside the word.
expect "csv json text" --format ""
expect "csv" --format c
expect "json" --form j
expect "csv json text" --format =
expect "text" --format = t
expect "csv" --fo = c
COMP_WORDBREAKS=${COMP_WORDBREAKS//=/}
expect "--format=json" --format=j
expect "--fo=csv --fo=json --fo=text" --fo=
COMP_WORDBREAKS+="="
# A format given, or a word that only starts like the option: file names follow.
expect "$all_files" --format = csv ""
expect "$all_files" --formats ""
# --f is --format's and --files0-from's: no formats for it.
expect "$all_files" --f ""

# The list of --files0-from is a file: its name in every form.
expect "$all_files" --files0-from ""
expect "$all_files" --fi =
expect "a.txt" --files0-from = a
expect "sub" --files0 s
COMP_WORDBREAKS=${COMP_WORDBREAKS//=/}
expect "--files0-from=a.txt" --files0-from=a
expect "--fi=-x.txt --fi=a.txt --fi=b c.txt --fi=sub" --fi=
COMP_WORDBREAKS+="="

# File names everywhere else; after -- only file names, even for words with a dash.
expect "$all_files" ""
expect "a.txt" a
expect "sub" -q s
expect "$all_files" --format csv ""
expect "-x.txt" -- -
expect "$all_files" -- --format ""
expect "" -- --f

# Every option the usage text names is offered: the options of its table, the lines that
# begin with two blanks and a dash, up to the blanks before their meaning.
COMP_WORDS=(tally -)
COMP_CWORD=1
_tally
offered=" ${COMPREPLY[*]} "
named=0
while read -r option; do
    named=$((named + 1))
    [[ $offered == *" $option "* || $offered == *" $option= "* ]] || {
        echo "FAIL: $option is in the usage text but not completed"
        failures=$((failures + 1))
    }
done < <("$tally" --help | sed -n 's/^  \(-[^ ].*\)$/\1/p' | sed 's/  .*//' |
    grep -oE -- '--?[A-Za-z][A-Za-z0-9-]*')
if ((named < 8)); then
    echo "FAIL: only $named options read from the usage text"
    failures=$((failures + 1))
fi

if ((failures)); then
    echo "$failures completion cases failed"
    exit 1
fi
echo "completion: every case as expected"
