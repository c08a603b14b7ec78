# What the scripts share: installing packages and building. Sourced by bash.

root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)

# install_packages LIST...: installs what is missing of the named lists in scripts/packages/.
install_packages() {
    local list package installed missing=() as_root=()
    installed=$(dpkg-query -W -f '${db:Status-Status} ${Package}\n')
    for list; do
        for package in $(grep -v '^#' "$root/scripts/packages/$list.txt"); do
            [[ $'\n'$installed$'\n' == *$'\ninstalled '$package$'\n'* ]] || missing+=("$package")
        done
    done
    ((${#missing[@]} > 0)) || return 0
    ((EUID == 0)) || as_root=(sudo)
    "${as_root[@]}" apt-get update
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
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
