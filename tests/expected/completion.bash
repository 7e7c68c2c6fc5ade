# korvel completion for bash. Load it with: source <(korvel completion bash)

# The typed word without its shell quoting, to compare with names as
# the service gives them.
_korvel_dequote() {
    local word=$1 out= i c
    case $word in
    \'*) out=${word#\'} ;;
    \"*)
        word=${word#\"}
        for ((i = 0; i < ${#word}; i++)); do
            c=${word:i:1}
            if [[ $c == \\ && ${word:i+1:1} == [\"\\\$\`] ]]; then ((i++)); c=${word:i:1}; fi
            out+=$c
        done ;;
    *)
        for ((i = 0; i < ${#word}; i++)); do
            c=${word:i:1}
            if [[ $c == \\ ]]; then ((i++)); c=${word:i:1}; fi
            out+=$c
        done ;;
    esac
    printf '%s' "$out"
}

# korvel hands the names that start with the typed prefix already quoted
# for the quote the user opened, so readline can insert them as they are
# and the shell reads back each name whole, expanding nothing in it.
_korvel_names() {
    local what=$1 cur=$2 quote=
    [[ $cur == [\'\"]* ]] && quote=${cur:0:1}
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(command korvel __complete "$what" bash "$quote" \
        "$(_korvel_dequote "$cur")" 2>/dev/null)
}

_korvel() {
    local cur=${COMP_WORDS[COMP_CWORD]} cands= options= fetch= i
    local -a args=()
    # An option's value, from the words it may take.
    case ${COMP_WORDS[COMP_CWORD-1]} in
    (--color)
        mapfile -t COMPREPLY < <(compgen -W 'always auto never' -- "$cur")
        return 0 ;;
    (--output|-o)
        mapfile -t COMPREPLY < <(compgen -W 'table wide json yaml tsv name' -- "$cur")
        return 0 ;;
    (--profile)
        COMPREPLY=(); _korvel_names profile-names "$cur"
        return 0 ;;
    (--image|-i)
        mapfile -t COMPREPLY < <(compgen -W 'ubuntu ubuntu:24.04 ubuntu:22.04 ubuntu:20.04 debian debian:12 debian:11 centos rocky almalinux fedora' -- "$cur")
        return 0 ;;
    (--region)
        mapfile -t COMPREPLY < <(compgen -W 'ID-BANTEN-02' -- "$cur")
        return 0 ;;
    (--months|-m)
        mapfile -t COMPREPLY < <(compgen -W '1 3 6 12' -- "$cur")
        return 0 ;;
    esac
    # Global options may stand anywhere, so they never count as words.
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        (--color|--output|-o|--profile) ((i++)) ;;
        (--json|--quiet|-q|--yes|-y|--verbose|-v|--color|--no-input|--output|-o|--profile) ;;
        (*) args+=("${COMP_WORDS[i]}") ;;
        esac
    done
    if ((${#args[@]} == 0)); then
        cands='auth credit service shell console exec start stop delete domain price update completion profile help version'
    else
        case "${args[0]-}" in
        (auth)
            ((${#args[@]} == 1)) && cands='status logout'
            ;;
        (credit|credits)
            ((${#args[@]} == 1)) && cands='history add'
            case "${args[1]-}" in
            (history)
                options='--page --limit --filter --sort --columns --no-header'
                ;;
            (add)
                options='--dry-run'
                ;;
            esac
            ;;
        (service|services)
            ((${#args[@]} == 1)) && cands='list info create upgrade extend'
            case "${args[1]-}" in
            (list)
                options='--filter --sort --columns --no-header'
                ;;
            (info)
                ((${#args[@]} == 2)) && fetch=vps-names
                ;;
            (create)
                options='--name -n --cpu -c --ram -r --storage -s --bandwidth -b --image -i --region --wait --timeout --dry-run --max-spend'
                ;;
            (upgrade)
                options='--cpu -c --ram -r --storage -s --bandwidth -b --wait --timeout --dry-run --max-spend'
                ((${#args[@]} == 2)) && fetch=vps-names
                ;;
            (extend)
                options='--months -m --dry-run --max-spend'
                ((${#args[@]} == 2)) && fetch=vps-names
                ;;
            esac
            ;;
        (shell)
            ((${#args[@]} == 1)) && fetch=vps-names
            ;;
        (console)
            ((${#args[@]} == 1)) && fetch=vps-names
            ;;
        (exec)
            options='--json'
            ((${#args[@]} == 1)) && fetch=vps-names
            ;;
        (start)
            options='--wait --timeout'
            ((${#args[@]} == 1)) && fetch=vps-names
            ;;
        (stop)
            options='--wait --timeout'
            ((${#args[@]} == 1)) && fetch=vps-names
            ;;
        (delete)
            options='--yes -y'
            ((${#args[@]} == 1)) && fetch=vps-names
            ;;
        (domain|domains)
            ((${#args[@]} == 1)) && cands='enable list add verify remove'
            case "${args[1]-}" in
            (enable)
                options='--dry-run'
                ((${#args[@]} == 2)) && fetch=vps-names
                ;;
            (list)
                options='--filter --sort --columns --no-header'
                ((${#args[@]} == 2)) && fetch=vps-names
                ;;
            (add)
                ((${#args[@]} == 2)) && fetch=vps-names
                ;;
            (verify)
                ((${#args[@]} == 2)) && fetch=domain-names
                ;;
            (remove)
                ((${#args[@]} == 2)) && fetch=domain-names
                ;;
            esac
            ;;
        (price|pricing)
            options='--cpu -c --ram -r --storage -s --bandwidth -b'
            ;;
        (update)
            options='--allow-downgrade'
            ;;
        (completion)
            ((${#args[@]} == 1)) && cands='bash zsh fish'
            ;;
        (profile|profiles)
            ((${#args[@]} == 1)) && cands='list use add set unset remove'
            case "${args[1]-}" in
            (use)
                ((${#args[@]} == 2)) && fetch=profile-names
                ;;
            (add)
                options='--api-url'
                ;;
            (set)
                ((${#args[@]} == 2)) && fetch=profile-names
                ;;
            (unset)
                ((${#args[@]} == 2)) && fetch=profile-names
                ;;
            (remove)
                ((${#args[@]} == 2)) && fetch=profile-names
                ;;
            esac
            ;;
        (help)
            ((${#args[@]} == 1)) && cands='auth credit service shell console exec start stop delete domain price update completion profile'
            ;;
        (version)
            ;;
        esac
    fi
    COMPREPLY=()
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options --json --quiet -q --yes -y --verbose -v --color --no-input --output -o --profile" -- "$cur")
        return 0
    fi
    mapfile -t COMPREPLY < <(compgen -W "$cands" -- "$cur")
    [[ -n $fetch ]] && _korvel_names "$fetch" "$cur"
    return 0
}

complete -F _korvel korvel
