# Bash completion for Vantor's programs: their options, read from their own
# --help so that it never falls behind them, and production folders where a
# production is expected (for vantor-play also the bundled productions'
# names). Installed under every program's name in
# share/bash-completion/completions; from a source tree, `source` it.

# The options a program's --help mentions.
_vantor_options() {
    "$1" --help 2>/dev/null | grep -oE -- '(^|[][ ,|(])--?[A-Za-z][A-Za-z0-9-]*' | tr -d '][ ,|(' | sort -u
}

# Options of vantor-render-video (and vantor-play) that take a value.
_vantor_render_value() {
    case $prev in
        -o | --output) _filedir mp4 ;;
        --engine) _filedir ;;
        --keep-frames) _filedir -d ;;
        -r | --fps | -s | --size | --start | --end | --crf) ;;
        *) return 1 ;;
    esac
}

_vantor_complete() {
    local cur prev words cword
    _init_completion || return
    local program=${words[0]##*/}
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_vantor_options "${words[0]}")" -- "$cur")
        return
    fi
    case $program in
        vantor | vantor-check)
            _filedir -d
            ;;
        vantor-play)
            _vantor_render_value && return
            if ((cword == 1)); then
                _filedir -d
                mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -W "$("${words[0]}" --list 2>/dev/null)" -- "$cur")
            fi
            ;;
        vantor-render-video)
            _vantor_render_value || _filedir -d
            ;;
        vantor-scene)
            _filedir '@(3ds|3DS|lwo|LWO)'
            ;;
        vantor-fontgen)
            _filedir '@(tga|TGA)'
            ;;
        vantor-remote)
            case $prev in
                -f) _filedir '@(dsq|DSQ)' ;;
                -a | -p | -t | --raw) ;;
                command) mapfile -t COMPREPLY < <(compgen -W "pause play restart startTime currentTime endTime ping" -- "$cur") ;;
                section) mapfile -t COMPREPLY < <(compgen -W "new toggle delete update setStartTime setEndTime setLayer" -- "$cur") ;;
                *)
                    local i
                    for ((i = 1; i < cword; i++)); do
                        [[ ${words[i]} == command || ${words[i]} == section ]] && return
                    done
                    mapfile -t COMPREPLY < <(compgen -W "command section" -- "$cur")
                    ;;
            esac
            ;;
    esac
}

complete -F _vantor_complete vantor vantor-check vantor-expr vantor-scene vantor-remote vantor-fontgen \
    vantor-render-video vantor-play
