# What the scripts share: installing packages and building. Sourced by bash.

root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)

# The servers among the packages and what they bring in, which the README names. Debian would start them at once and
# at every boot; the tests start private copies of their own.
server_packages=(openssh-server slapd snmpd snmptrapd)
# The servers that no list names but that one there brings in, by the package that brings each.
declare -A server_brought_by=([snmpd]=snmptrapd)
# Where Debian's scripts ask whether a service may start (see start_policy).
policy_file=/usr/sbin/policy-rc.d
# The signals that stop the set-up, by their numbers. sudo ends as the command that it ran did, and the shell gives a
# command that a signal ended as 128 and its number: 130 for Ctrl-C, which is also what a program that catches it
# commonly ends with.
declare -A stopping_signals=([1]=HUP [2]=INT [15]=TERM)

# install_packages LIST...: installs what is missing of the named lists in scripts/packages/, as root or through sudo.
# No server is started during the installation, and those that it adds are left disabled; every other service is
# Debian's business.
install_packages() {
    local list package installed missing=() servers=() as_root=() policy=$policy_file own_policy=false status=0
    local stopped_by=
    installed=$(dpkg-query -W -f '${db:Status-Status} ${Package}\n')
    for list; do
        for package in $(grep -v '^#' "$root/scripts/packages/$list.txt"); do
            [[ $'\n'$installed$'\n' == *$'\ninstalled '$package$'\n'* ]] || missing+=("$package")
        done
    done
    ((${#missing[@]} > 0)) || return 0
    for package in "${server_packages[@]}"; do
        [[ $'\n'$installed$'\n' != *$'\ninstalled '$package$'\n'* ]] || continue
        [[ " ${missing[*]} " != *" $package "* && " ${missing[*]} " != *" ${server_brought_by[$package]:-} "* ]] ||
            servers+=("$package")
    done
    if ((EUID != 0)); then
        # Not the script as root, which would leave a build in this clone that its owner could neither use nor
        # remove.
        if ! command -v sudo >/dev/null; then
            name_missing_packages "There is no sudo to install them with; as root, run:" "Or install sudo."
            return 1
        fi
        # sudo asks for a password at the terminal, and where there is none (cron, CI) it can only refuse.
        if ! { : </dev/tty; } 2>/dev/null && ! sudo -n true 2>/dev/null; then
            name_missing_packages \
                "sudo needs a password to install them, and there is no terminal to ask for it; as root, run:"
            return 1
        fi
        as_root=(sudo)
    fi
    # Whatever stops the set-up meanwhile, Ctrl-C, TERM or HUP, waits for the command that is running, so that the
    # servers that it installed are off and its policy is gone before the set-up stops. At a terminal, Ctrl-C reaches
    # apt-get and dpkg as well, which may finish what they were doing and end with 0. sudo runs them at a terminal of
    # its own, and hands Ctrl-C to them alone: how they ended is then all that tells. Each end is judged within one
    # assignment, which starts no command, so that no trap runs in the midst of it.
    trap 'stopped_by=${stopped_by:-INT}' INT
    trap 'stopped_by=${stopped_by:-TERM}' TERM
    trap 'stopped_by=${stopped_by:-HUP}' HUP
    "${as_root[@]}" apt-get update || status=$?
    stopped_by=${stopped_by:-${stopping_signals[$((status - 128))]:-}}
    if ((status == 0)) && [[ -z $stopped_by ]]; then
        if [[ ! -e $policy ]]; then
            # One that the administrator has put there is theirs.
            own_policy=true
            start_policy | "${as_root[@]}" tee "$policy" >/dev/null
            "${as_root[@]}" chmod 755 "$policy"
        fi
        if [[ -z $stopped_by ]]; then
            "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
                "${missing[@]}" || status=$?
            stopped_by=${stopped_by:-${stopping_signals[$((status - 128))]:-}}
        fi
        ! $own_policy || "${as_root[@]}" rm -f "$policy"
        if ((status == 0)) || [[ -n $stopped_by ]]; then
            leave_services_off "$installed" "${as_root[@]}" || status=$?
        fi
    fi
    trap - INT TERM HUP
    if [[ -n $stopped_by ]]; then
        # Where the terminal has gone, there is nobody to tell.
        if [[ $stopped_by == INT ]]; then
            echo "The installation of the packages was interrupted; nothing is built." >&2 || true
        else
            echo "The installation of the packages was ended by SIG$stopped_by; nothing is built." >&2 || true
        fi
        kill -"$stopped_by" $$
        # Where the shell was started with that signal ignored.
        return $((128 + $(kill -l "$stopped_by")))
    fi
    return "$status"
}

# name_missing_packages WHY [WAY-OUT...]: names the packages that install_packages misses, why it cannot install them,
# and the line that installs them as root; from its variables.
name_missing_packages() {
    echo "These Debian packages are missing: ${missing[*]}" >&2
    # With the update first: a fresh system or container may have no package lists yet. The installation asks
    # nothing, as the scripts' own does not, so that it runs where nobody is there to answer.
    echo "$1" >&2
    echo "    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends" \
        "${missing[*]}" >&2
    if ((${#servers[@]} > 0)); then
        echo "Debian starts the servers among them (${servers[*]}) at once; the tests need them installed only." \
            "${@:2}" >&2
    elif (($# > 1)); then
        echo "${@:2}" >&2
    fi
}

# start_policy: the policy-rc.d that refuses to start the services of the servers, by the package that owns the init
# script or unit, and lets every other start.
start_policy() {
    printf '#!/bin/sh\nservers=" %s "\n' "${server_packages[*]}"
    cat <<'END'
while [ "${1#-}" != "$1" ]; do shift; done
[ -n "$1" ] || exit 0
for file in "/etc/init.d/$1" "/lib/systemd/system/$1" "/usr/lib/systemd/system/$1"; do
    for owner in $(dpkg-query -S "$file" 2>/dev/null | sed 's/: .*//; s/,/ /g'); do
        case $servers in *" ${owner%:*} "*) exit 101 ;; esac
    done
done
exit 0
END
}

# leave_services_off INSTALLED [ROOT-COMMAND...]: stops and disables the services and sockets of each server that was
# not yet installed according to INSTALLED, the list that install_packages took before. Fails, naming it, when one is
# still enabled after that.
leave_services_off() {
    local before=$1 now package file units=()
    shift
    now=$(dpkg-query -W -f '${db:Status-Status} ${Package}\n')
    for package in "${server_packages[@]}"; do
        [[ $'\n'$now$'\n' == *$'\ninstalled '$package$'\n'* ]] || continue
        [[ $'\n'$before$'\n' != *$'\ninstalled '$package$'\n'* ]] || continue
        for file in $(dpkg-query -L "$package" 2>/dev/null); do
            case $file in
            /etc/init.d/*)
                "$@" invoke-rc.d --force --quiet "${file##*/}" stop >/dev/null 2>&1 || true
                "$@" update-rc.d "${file##*/}" disable >/dev/null 2>&1 || true
                ;;
            /lib/systemd/system/*.service | /lib/systemd/system/*.socket | /usr/lib/systemd/system/*.service | \
                /usr/lib/systemd/system/*.socket)
                units+=("${file##*/}")
                ;;
            esac
        done
    done
    ((${#units[@]} > 0)) || return 0
    if [[ -d /run/systemd/system ]]; then
        "$@" systemctl stop "${units[@]}" >/dev/null 2>&1 || true
    fi
    disable_units / "${units[@]}" -- "$@"
}

# disable_units ROOT UNIT... [-- ROOT-COMMAND...]: disables the systemd units in the system below ROOT, which need not
# be running, and fails, naming them, for those that stay enabled. Outside dpkg, deb-systemd-helper refuses to.
disable_units() {
    local system=$1 unit units=() enabled=() links
    shift
    while (($# > 0)) && [[ $1 != -- ]]; do
        units+=("$1")
        shift
    done
    (($# == 0)) || shift
    for unit in "${units[@]}"; do
        if command -v systemctl >/dev/null; then
            "$@" systemctl --root="$system" --quiet --no-reload disable "$unit" || true
        fi
        # Every link that would start the unit, under its own name or another (an alias), but not a mask, which is a
        # link to /dev/null. Without systemctl they are all there is to remove; with it, what it may have left.
        links=(-type l \( -name "$unit" -o -lname "*/$unit" -o -lname "$unit" \) ! -lname /dev/null)
        "$@" find "$system/etc/systemd/system" "${links[@]}" -delete 2>/dev/null || true
        [[ -z $(find "$system/etc/systemd/system" "${links[@]}" -print -quit 2>/dev/null) ]] || enabled+=("$unit")
    done
    ((${#enabled[@]} == 0)) && return 0
    echo "These units are still enabled: ${enabled[*]}" >&2
    return 1
}

# configure PRESET [CMAKE-ARGUMENT...]
configure() {
    cmake -S "$root" --log-level=WARNING --preset "$@"
}

# The files of the set-up, which the build files are made from.
setup_files=(-name CMakeLists.txt -o -name '*.cmake' -o -name CMakePresets.json)

# has_newer_source FILE FOLDER...: whether a source file in the folders, not one of the set-up, is newer than FILE.
has_newer_source() {
    [[ -n $(find "${@:2}" -type f ! \( "${setup_files[@]}" \) -newer "$1" -print -quit 2>/dev/null) ]]
}

# is_built BUILD PROGRAM: whether the program in BUILD, and the self-extractors that brevikc makes, are newer than every
# source that each is built from, and the build files newer than every file of the set-up. A program is not linked
# again for a change to another's own folder, so each is weighed against its own sources. Only for a build that this
# user cannot bring up to date: it looks, and writes nothing.
is_built() {
    local program=$1/bin/$2 common=("$root/SDK" "$root/Libraries") own=("$root/CLI") stub=$1/bin/vxsfxs.dat
    [[ $2 != vxcerttool ]] || own=("$root/Tools/VXCertTool")
    [[ -x $program && -f $stub && -f $1/build.ninja ]] || return 1
    ! has_newer_source "$program" "${common[@]}" "${own[@]}" &&
        { [[ $2 != brevikc ]] || ! has_newer_source "$stub" "${common[@]}" "$root/Tools/VXSfx"; } &&
        [[ -z $(find "$root/CMakeLists.txt" "$root/CMakePresets.json" "$root/cmake" "${common[@]}" "$root/CLI" \
            "$root/Tools" -type f \( "${setup_files[@]}" \) -newer "$1/build.ninja" -print -quit 2>/dev/null) ]]
}

# owner_of PATH: the name of the user who owns PATH, or their number where they have none.
owner_of() {
    local name
    name=$(stat -c %U "$1")
    [[ $name != UNKNOWN ]] || name="user $(stat -c %u "$1")"
    echo "$name"
}

# why_not_build BUILD: why this user may not make the build in BUILD, or bring it up to date, on standard output;
# nothing where they may. Root may write anywhere, but what it made in another user's clone would be root's, and the
# clone's owner could then neither use nor remove it.
why_not_build() {
    local build=$1 parent=$1 owner
    owner=$(owner_of "$root")
    if ((EUID == 0)) && [[ $(stat -c %u "$root") != 0 ]]; then
        echo "The clone in $root belongs to $owner; a build that root made in it would be root's, and $owner could" \
            "neither use nor remove it. Build as $owner, or in a clone of your own."
    elif [[ -d $build && ! -w $build ]]; then
        echo "The build in $build belongs to $(owner_of "$build"); only they can bring it up to date, or build in" \
            "a clone of your own."
    elif [[ ! -f $build/build.ninja ]]; then
        # The folder that the build would be made in.
        while [[ ! -e $parent ]]; do
            parent=$(dirname "$parent")
        done
        if [[ ! -w $parent ]]; then
            echo "The clone in $root belongs to $(owner_of "$parent") and has no build; only they can build it," \
                "or build in a clone of your own."
        fi
    fi
}

# may_build BUILD: stops the script, saying why, where this user may not build in BUILD (see why_not_build).
may_build() {
    local why
    why=$(why_not_build "$1")
    [[ -z $why ]] && return 0
    echo "$why" >&2
    exit 1
}

# run_program NAME [ARGUMENT...]: brings the programs up to date and runs one in the caller's folder.
# Standard input and output are left to the program; the build is only shown when it fails.
run_program() {
    local build=$root/build/release why
    # A build that this user may not bring up to date is run as it is, where it is up to date.
    why=$(why_not_build "$build")
    if [[ -n $why ]] && ! is_built "$build" "$1"; then
        echo "$why" >&2
        exit 1
    fi
    install_packages build </dev/null >&2
    [[ -z $why ]] || exec "$build/bin/$1" "${@:2}"
    if [[ ! -f $build/build.ninja ]]; then
        echo "Building in $build; this takes a few minutes, once." >&2
        configure release -DVX_BUILD_TESTS=OFF </dev/null >/dev/null
    fi
    if ! flock "$build" cmake --build "$build" --target programs </dev/null >"$build/build.log" 2>&1; then
        cat "$build/build.log" >&2
        exit 1
    fi
    exec "$build/bin/$1" "${@:2}"
}
