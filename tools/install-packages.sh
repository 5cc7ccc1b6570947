#!/usr/bin/env bash
# Installs the Debian packages this project needs that are missing (the package list is only here;
# the README's quick start and .ci/run both call this). Without root it runs apt-get through sudo.
#   tools/install-packages.sh          what the console, the tools and every test need
#   tools/install-packages.sh --build  only what building the library and the tools needs
set -euo pipefail

# Building the library, the console, the IRC bot, the web service and zr2tables.
build=(cmake g++ make pkg-config libicu-dev libedit-dev libcli11-dev libboost-dev nlohmann-json3-dev
       libsqlite3-dev libpq-dev openssl libssl-dev prometheus-cpp-dev)
# The tests: GoogleTest with its CMake files (libgtest-dev; googletest alone is only the sources),
# the benchmarks, an IRC server, the web service's test client, browser test and load run, Japanese
# glyphs for its screenshots, PostgreSQL and nginx for several instances, the fuzz targets (clang
# with libFuzzer and the sanitizers' runtimes), the Debian package and its unit, and ccache,
# which the builds of CI share objects through.
tests=(googletest libgtest-dev libgmock-dev libbenchmark-dev ngircd libcpp-httplib-dev chromium chromium-driver
       python3-selenium wrk fonts-ipafont-gothic postgresql nginx clang-14 clang libclang-rt-14-dev
       dpkg-dev systemd ccache)

case "${1:-}" in
  --build) packages=("${build[@]}") ;;
  "") packages=("${build[@]}" "${tests[@]}") ;;
  *) echo "usage: tools/install-packages.sh [--build]" >&2; exit 2 ;;
esac

# Installed for this machine's architecture (another may be installed beside it, such as i386).
native=$(dpkg --print-architecture)
installed() {
  dpkg-query -W -f '${Status} ${Architecture}\n' "$1" 2>/dev/null | grep -Eq "^install ok installed ($native|all)$"
}
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "installing: ${missing[*]}"
# Another installer may hold the package manager's lock for a while: wait for it.
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 -qq update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq install -y "${missing[@]}"
