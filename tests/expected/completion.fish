# korvel completion for fish. Install it with:
#   korvel completion fish > ~/.config/fish/completions/korvel.fish

function __korvel_candidates
    # An option's value, from the words it may take.
    switch (commandline -opc)[-1]
        case --color
            printf '%s\n' always auto never
            return
        case --output -o
            printf '%s\n' table wide json yaml tsv name
            return
        case --profile
            command korvel __complete profile-names 2>/dev/null
            return
        case --image -i
            printf '%s\n' ubuntu ubuntu:24.04 ubuntu:22.04 ubuntu:20.04 debian debian:12 debian:11 centos rocky almalinux fedora
            return
        case --region
            printf '%s\n' ID-BANTEN-02
            return
        case --months -m
            printf '%s\n' 1 3 6 12
            return
    end
    # The words typed before the cursor; global options may stand
    # anywhere, so they never count as words.
    set -l args
    set -l skip 0
    for word in (commandline -opc)[2..-1]
        # The value of a global option that takes one is no word either.
        if test $skip -eq 1
            set skip 0
            continue
        end
        switch $word
            case --color --output -o --profile
                set skip 1
            case --json --quiet -q --yes -y --verbose -v --color --no-input --output -o --profile
            case '*'
                set -a args $word
        end
    end
    set -l n (count $args)
    set -l cands
    set -l options
    set -l fetch
    if test $n -eq 0
        set cands auth credit service shell console exec start stop delete domain price update completion profile help version
    else
        switch "$args[1]"
            case auth
                test $n -eq 1; and set cands status logout
            case credit credits
                test $n -eq 1; and set cands history add
                switch "$args[2]"
                    case history
                        set options --page --limit --filter --sort --columns --no-header
                    case add
                        set options --dry-run
                end
            case service services
                test $n -eq 1; and set cands list info create upgrade extend
                switch "$args[2]"
                    case list
                        set options --filter --sort --columns --no-header
                    case info
                        test $n -eq 2; and set fetch vps-names
                    case create
                        set options --name -n --cpu -c --ram -r --storage -s --bandwidth -b --image -i --region --wait --timeout --dry-run --max-spend
                    case upgrade
                        set options --cpu -c --ram -r --storage -s --bandwidth -b --wait --timeout --dry-run --max-spend
                        test $n -eq 2; and set fetch vps-names
                    case extend
                        set options --months -m --dry-run --max-spend
                        test $n -eq 2; and set fetch vps-names
                end
            case shell
                test $n -eq 1; and set fetch vps-names
            case console
                test $n -eq 1; and set fetch vps-names
            case exec
                set options --json
                test $n -eq 1; and set fetch vps-names
            case start
                set options --wait --timeout
                test $n -eq 1; and set fetch vps-names
            case stop
                set options --wait --timeout
                test $n -eq 1; and set fetch vps-names
            case delete
                set options --yes -y
                test $n -eq 1; and set fetch vps-names
            case domain domains
                test $n -eq 1; and set cands enable list add verify remove
                switch "$args[2]"
                    case enable
                        set options --dry-run
                        test $n -eq 2; and set fetch vps-names
                    case list
                        set options --filter --sort --columns --no-header
                        test $n -eq 2; and set fetch vps-names
                    case add
                        test $n -eq 2; and set fetch vps-names
                    case verify
                        test $n -eq 2; and set fetch domain-names
                    case remove
                        test $n -eq 2; and set fetch domain-names
                end
            case price pricing
                set options --cpu -c --ram -r --storage -s --bandwidth -b
            case update
                set options --allow-downgrade
            case completion
                test $n -eq 1; and set cands bash zsh fish
            case profile profiles
                test $n -eq 1; and set cands list use add set unset remove
                switch "$args[2]"
                    case use
                        test $n -eq 2; and set fetch profile-names
                    case add
                        set options --api-url
                    case set
                        test $n -eq 2; and set fetch profile-names
                    case unset
                        test $n -eq 2; and set fetch profile-names
                    case remove
                        test $n -eq 2; and set fetch profile-names
                end
            case help
                test $n -eq 1; and set cands auth credit service shell console exec start stop delete domain price update completion profile
            case version
        end
    end
    if string match -q -- '-*' (commandline -ct)
        printf '%s\n' $options --json --quiet -q --yes -y --verbose -v --color --no-input --output -o --profile
        return
    end
    printf '%s\n' $cands
    # fish escapes what it inserts, so a name with blanks stays one word.
    test -n "$fetch"; and command korvel __complete $fetch 2>/dev/null
end

complete -c korvel -f -a '(__korvel_candidates)'
