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

all_options="-- --format= --help --quiet --version -V -h -q"
all_files="-x.txt a.txt b c.txt sub"

# Options, and --format= alone for --f (it waits for its value).
expect "$all_options" -
expect "-- --format= --help --quiet --version" --
expect "--version" --v
expect "--format=" --f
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

# File names everywhere else; after -- only file names, even for words with a dash.
expect "$all_files" ""
expect "a.txt" a
expect "sub" -q s
expect "$all_files" --format csv ""
expect "-x.txt" -- -
expect "$all_files" -- --format ""
expect "" -- --f

# Every option the usage text names is offered.
COMP_WORDS=(tally -)
COMP_CWORD=1
_tally
offered=" ${COMPREPLY[*]} "
while read -r option; do
    [[ $offered == *" $option "* || $offered == *" $option= "* ]] || {
        echo "FAIL: $option is in the usage text but not completed"
        failures=$((failures + 1))
    }
done < <("$tally" --help | grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z-]*' | tr -d ' ,')

if ((failures)); then
    echo "$failures completion cases failed"
    exit 1
fi
echo "completion: every case as expected"
