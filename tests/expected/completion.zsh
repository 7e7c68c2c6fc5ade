#compdef korvel
# korvel completion for zsh. Load it with: source <(korvel completion zsh)

# compadd quotes what it inserts, so a name with blanks stays one word.
_korvel_names() {
    local -a names
    names=(${(f)"$(command korvel __complete $1 2>/dev/null)"})
    (( ${#names} )) && compadd -- "${names[@]}"
}

_korvel() {
    local -a args cands options
    local fetch= i cur=${words[CURRENT]}
    # An option's value, from the words it may take.
    case ${words[CURRENT-1]} in
    (--color)
        compadd -- always auto never
        return 0 ;;
    (--output|-o)
        compadd -- table wide json yaml tsv name
        return 0 ;;
    (--profile)
        _korvel_names profile-names
        return 0 ;;
    (--image|-i)
        compadd -- ubuntu ubuntu:24.04 ubuntu:22.04 ubuntu:20.04 debian debian:12 debian:11 centos rocky almalinux fedora
        return 0 ;;
    (--region)
        compadd -- ID-BANTEN-02
        return 0 ;;
    (--months|-m)
        compadd -- 1 3 6 12
        return 0 ;;
    esac
    # Global options may stand anywhere, so they never count as words.
    for ((i = 2; i < CURRENT; i++)); do
        case ${words[i]} in
        (--color|--output|-o|--profile) ((i++)) ;;
        (--json|--quiet|-q|--yes|-y|--verbose|-v|--color|--no-input|--output|-o|--profile) ;;
        (*) args+=("${words[i]}") ;;
        esac
    done
    if ((${#args} == 0)); then
        cands=(auth credit service shell console exec start stop delete domain price update completion profile help version)
    else
        case "${args[1]-}" in
        (auth)
            ((${#args} == 1)) && cands=(status logout)
            ;;
        (credit|credits)
            ((${#args} == 1)) && cands=(history add)
            case "${args[2]-}" in
            (history)
                options=(--page --limit --filter --sort --columns --no-header)
                ;;
            (add)
                options=(--dry-run)
                ;;
            esac
            ;;
        (service|services)
            ((${#args} == 1)) && cands=(list info create upgrade extend)
            case "${args[2]-}" in
            (list)
                options=(--filter --sort --columns --no-header)
                ;;
            (info)
                ((${#args} == 2)) && fetch=vps-names
                ;;
            (create)
                options=(--name -n --cpu -c --ram -r --storage -s --bandwidth -b --image -i --region --wait --timeout --dry-run --max-spend)
                ;;
            (upgrade)
                options=(--cpu -c --ram -r --storage -s --bandwidth -b --wait --timeout --dry-run --max-spend)
                ((${#args} == 2)) && fetch=vps-names
                ;;
            (extend)
                options=(--months -m --dry-run --max-spend)
                ((${#args} == 2)) && fetch=vps-names
                ;;
            esac
            ;;
        (shell)
            ((${#args} == 1)) && fetch=vps-names
            ;;
        (console)
            ((${#args} == 1)) && fetch=vps-names
            ;;
        (exec)
            options=(--json)
            ((${#args} == 1)) && fetch=vps-names
            ;;
        (start)
            options=(--wait --timeout)
            ((${#args} == 1)) && fetch=vps-names
            ;;
        (stop)
            options=(--wait --timeout)
            ((${#args} == 1)) && fetch=vps-names
            ;;
        (delete)
            options=(--yes -y)
            ((${#args} == 1)) && fetch=vps-names
            ;;
        (domain|domains)
            ((${#args} == 1)) && cands=(enable list add verify remove)
            case "${args[2]-}" in
            (enable)
                options=(--dry-run)
                ((${#args} == 2)) && fetch=vps-names
                ;;
            (list)
                options=(--filter --sort --columns --no-header)
                ((${#args} == 2)) && fetch=vps-names
                ;;
            (add)
                ((${#args} == 2)) && fetch=vps-names
                ;;
            (verify)
                ((${#args} == 2)) && fetch=domain-names
                ;;
            (remove)
                ((${#args} == 2)) && fetch=domain-names
                ;;
            esac
            ;;
        (price|pricing)
            options=(--cpu -c --ram -r --storage -s --bandwidth -b)
            ;;
        (update)
            options=(--allow-downgrade)
            ;;
        (completion)
            ((${#args} == 1)) && cands=(bash zsh fish)
            ;;
        (profile|profiles)
            ((${#args} == 1)) && cands=(list use add set unset remove)
            case "${args[2]-}" in
            (use)
                ((${#args} == 2)) && fetch=profile-names
                ;;
            (add)
                options=(--api-url)
                ;;
            (set)
                ((${#args} == 2)) && fetch=profile-names
                ;;
            (unset)
                ((${#args} == 2)) && fetch=profile-names
                ;;
            (remove)
                ((${#args} == 2)) && fetch=profile-names
                ;;
            esac
            ;;
        (help)
            ((${#args} == 1)) && cands=(auth credit service shell console exec start stop delete domain price update completion profile)
            ;;
        (version)
            ;;
        esac
    fi
    if [[ $cur == -* ]]; then
        compadd -- "${options[@]}" --json --quiet -q --yes -y --verbose -v --color --no-input --output -o --profile
        return 0
    fi
    (( ${#cands} )) && compadd -- "${cands[@]}"
    [[ -n $fetch ]] && _korvel_names $fetch
    return 0
}

(( $+functions[compdef] )) || { autoload -Uz compinit && compinit; }
compdef _korvel korvel
