# What the scripts share: installing packages and building. Sourced by bash.

root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)

# install_packages LIST...: installs what is missing of the named lists in scripts/packages/, as root or through sudo.
# Some of them are servers, which Debian would start at once and at every boot; the tests start private copies of
# their own. So no service is started during the installation, and those of the packages it adds are left disabled.
install_packages() {
    local list package installed missing=() as_root=() policy=/usr/sbin/policy-rc.d own_policy=false status=0
    installed=$(dpkg-query -W -f '${db:Status-Status} ${Package}\n')
    for list; do
        for package in $(grep -v '^#' "$root/scripts/packages/$list.txt"); do
            [[ $'\n'$installed$'\n' == *$'\ninstalled '$package$'\n'* ]] || missing+=("$package")
        done
    done
    ((${#missing[@]} > 0)) || return 0
    ((EUID == 0)) || as_root=(sudo)
    "${as_root[@]}" apt-get update
    if [[ ! -e $policy ]]; then
        # The answer that forbids every start; one that the administrator has put there is theirs.
        printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee "$policy" >/dev/null
        "${as_root[@]}" chmod 755 "$policy"
        own_policy=true
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" ||
        status=$?
    ! $own_policy || "${as_root[@]}" rm -f "$policy"
    ((status == 0)) || return "$status"
    leave_services_off "$installed" "${as_root[@]}"
}

# leave_services_off INSTALLED [ROOT-COMMAND...]: stops and disables the services of each package that was not yet
# installed according to INSTALLED, the list that install_packages took before.
leave_services_off() {
    local before=$1 package file service
    shift
    for package in $(dpkg-query -W -f '${db:Status-Status} ${Package}\n' | sed -n 's/^installed //p'); do
        [[ $'\n'$before$'\n' != *$'\ninstalled '$package$'\n'* ]] || continue
        for file in $(dpkg-query -L "$package" 2>/dev/null); do
            service=${file##*/}
            case $file in
            /etc/init.d/*)
                "$@" invoke-rc.d --force --quiet "$service" stop >/dev/null 2>&1 || true
                "$@" update-rc.d "$service" disable >/dev/null 2>&1 || true
                ;;
            /lib/systemd/system/*.service | /lib/systemd/system/*.socket | /usr/lib/systemd/system/*.service | \
                /usr/lib/systemd/system/*.socket)
                if [[ -d /run/systemd/system ]]; then
                    "$@" systemctl stop "$service" >/dev/null 2>&1 || true
                fi
                "$@" deb-systemd-helper disable "$service" >/dev/null 2>&1 || true
                ;;
            esac
        done
    done
}

# configure PRESET [CMAKE-ARGUMENT...]
configure() {
    cmake -S "$root" --log-level=WARNING --preset "$@"
}

# run_program NAME [ARGUMENT...]: brings the programs up to date and runs one in the caller's folder.
# Standard input and output are left to the program; the build is only shown when it fails.
run_program() {
    local build=$root/build/release
    install_packages build </dev/null >&2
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
