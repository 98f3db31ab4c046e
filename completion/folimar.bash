# Bash completion for folimar-0.8 and folimar-0.8b: the options, the paper names after --paper=
# and --page-size=, the values of --nup=, --side= and --binding=, SVG files after --preview=,
# DVI files for the input and any file for the output.

_folimar() {
    local cur=${COMP_WORDS[COMP_CWORD]} option="" value=""
    local prev=""
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    # Bash splits "--paper=a4" at the '=' where COMP_WORDBREAKS holds it: the option is then
    # a word of its own before "=".
    if [ "$cur" = "=" ]; then
        option=$prev value=""
    elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -gt 1 ]; then
        option=${COMP_WORDS[COMP_CWORD - 2]} value=$cur
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*} value=${cur#*=}
    fi
    local prefix=""
    [[ $cur == --*=* ]] && prefix="$option="

    if [ -n "$option" ]; then
        local values=""
        case $option in
        --paper | --page-size)
            local paper
            for paper in a3 a4 a5 b5 letter legal tabloid; do
                values+=" $paper $paper-landscape"
            done
            ;;
        --nup) values="2 3 4 6 8 9 12 16 2x1 1x2 2x2 3x2 2x3 4x2 4x4" ;;
        --side) values="front back" ;;
        --binding) values="left right" ;;
        --preview)
            local IFS=$'\n'
            COMPREPLY=($(compgen -f -X '!*.[sS][vV][gG]' -- "$value") $(compgen -d -- "$value"))
            [ -n "$prefix" ] && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
            return 0
            ;;
        *) return 0 ;;
        esac
        COMPREPLY=($(compgen -W "$values" -- "$value"))
        [ -n "$prefix" ] && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
        return 0
    fi

    if [[ $cur == -* ]]; then
        local options="--paper= --page-size= --headers --pad= --preview= --nup= --booklet
            --booklet= --side= --creep= --margin= --gap= --marks --binding= --frame --mag=
            --in-place --quiet --help --version --"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        # An option that takes a value goes on without a space.
        [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
        return 0
    fi

    # The input is the first DVI file named; after it comes the output, any file.
    local i word input=no
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        [[ $word == *.[dD][vV][iI] && $word != -* ]] && input=yes
    done
    local IFS=$'\n'
    if [ "$input" = yes ]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    else
        COMPREPLY=($(compgen -f -X '!*.[dD][vV][iI]' -- "$cur") $(compgen -d -- "$cur"))
    fi
    compopt -o filenames 2>/dev/null
    return 0
}
complete -F _folimar folimar-0.8 folimar-0.8b
