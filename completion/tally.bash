# bash completion for tally                                     -*- shell-script -*-
#
# Completes the options (long and short), the three report formats after --format,
# --format= and any unique prefix of --format (--form csv, --fo=json), file names after
# --files0-from (the list's own name) and everywhere else; after -- only file names,
# since every argument there is a file.

# True when $1 is --format or a prefix of it that names no other option (--f is also
# --files0-from's).
_tally_is_format_option() {
    [[ ${#1} -ge 4 && --format == "$1"* ]]
}

# The same for --files0-from.
_tally_is_list_option() {
    [[ ${#1} -ge 4 && --files0-from == "$1"* ]]
}

# COMPREPLY: the words of $1 that start with $2, each after the prefix $3.
_tally_words() {
    local IFS=$'\n'
    # shellcheck disable=SC2207 # one word a line
    COMPREPLY=($(IFS=' ' compgen -P "${3-}" -W "$1" -- "$2"))
}

_tally_files() {
    # bash-completion's _filedir quotes, expands ~ and adds a slash to folders; without
    # it the plain names, which readline quotes with -o filenames.
    if [[ $cur == "=" ]]; then
        cur="" # the '=' of --files0-from=, split off by bash: the name is still to come
    fi
    if declare -F _filedir >/dev/null; then
        _filedir
    else
        compopt -o filenames 2>/dev/null
        local IFS=$'\n'
        # shellcheck disable=SC2207
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

_tally() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]:-}
    local formats="text csv json"
    COMPREPLY=()

    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            _tally_files
            return
        fi
    done

    # The value of --format, as a word of its own or after '=', which bash splits off as
    # a word of its own while COMP_WORDBREAKS holds it (the default).
    if [[ $cur == "=" ]] && _tally_is_format_option "$prev"; then
        _tally_words "$formats" ""
    elif [[ $prev == "=" ]] && _tally_is_format_option "${COMP_WORDS[COMP_CWORD - 2]:-}"; then
        _tally_words "$formats" "$cur"
    elif _tally_is_format_option "$prev"; then
        _tally_words "$formats" "$cur"
    elif [[ $cur == --*=* ]] && _tally_is_format_option "${cur%%=*}"; then
        _tally_words "$formats" "${cur#*=}" "${cur%%=*}="
    elif [[ $cur == "=" ]] && _tally_is_list_option "$prev"; then
        _tally_files
    elif [[ $cur == --*=* ]] && _tally_is_list_option "${cur%%=*}"; then
        # The list's name inside the word: file names after the option and its '='.
        local IFS=$'\n'
        # shellcheck disable=SC2207
        COMPREPLY=($(compgen -P "${cur%%=*}=" -f -- "${cur#*=}"))
    elif [[ $cur == -* ]]; then
        _tally_words "--format= --per-city --files0-from= --quiet --help --version -q -h -V --" \
            "$cur"
        # --format= waits for its value: no blank after it.
        if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
            compopt -o nospace 2>/dev/null
        fi
    else
        _tally_files
    fi
}

complete -F _tally tally
