#!/usr/bin/env bash
# The 32-bit part of CI. These machines do not run 32-bit x86 code themselves, so the library and its
# tests are built for 32-bit Linux with gcc -m32 (cmake/linux-i686.cmake, Debian's multilib and i386
# libraries) and run under qemu-user's emulation:
#   1. the platform checks and the entries' tests (the stress test among them), through ctest;
#   2. every behaviour vector on the INI files, the SQLite store and, beside a private server of
#      tests/postgres/with-postgres.sh, the PostgreSQL store (through the 32-bit libpq);
#   3. the built ZR2_DLL.so, loaded by the 32-bit console as a host loads it (zr2chat --as-host).
# Missing packages are installed (with the i386 architecture). When the part cannot run it is skipped
# with a loud notice; under CI (CI=true) it fails instead.
#   tools/linux32/build-and-test.sh      (build folder: build-linux32/, or ZR2_BUILD_LINUX32)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZR2_BUILD_LINUX32:-$root/build-linux32}
emulator=(qemu-i386 -L /)

# shellcheck source=../ci-part.sh
source "$root/tools/ci-part.sh"
unavailable() { part_unavailable "32-BIT BUILD AND TESTS" "$@"; }

echo "== linux32: tools and i386 libraries"
# Headers that serve both architectures come from the 64-bit packages; libpq-dev cannot be installed
# twice, so only libpq's runtime library is taken for i386, and so with prometheus-cpp.
packages=(cmake g++ gcc-multilib g++-multilib qemu-user pkg-config postgresql libpq-dev libboost-dev libcli11-dev
          nlohmann-json3-dev libicu-dev:i386 libsqlite3-dev:i386 libgtest-dev:i386 libgmock-dev:i386
          libedit-dev:i386 libssl-dev:i386 libcpp-httplib-dev:i386 libpq5:i386
          prometheus-cpp-dev libprometheus-cpp-core1.0:i386)
install_missing "${packages[@]}" || unavailable "could not install the missing ones of ${packages[*]}"

echo "== linux32: build"
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-i686.cmake" -DCMAKE_BUILD_TYPE=Debug \
  >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log"
  exit 1
}
cmake --build "$build" --target ZR2_DLL zr2chat test_platform test_entries test_vectors -j2

# The emulator must run the programs, and the library must be a 32-bit one.
probe=$("${emulator[@]}" "$build/tests/test_platform" --gtest_list_tests 2>&1) ||
  unavailable "qemu-i386 cannot run the 32-bit programs: $probe"
case "$(od -An -tx1 -j4 -N1 "$build/ZR2_DLL.so")" in
  *01*) ;;
  *) echo "FAIL $build/ZR2_DLL.so is not a 32-bit library"; exit 1 ;;
esac

echo "== linux32: platform checks and the entries' tests (the stress test among them) under qemu-i386"
ctest --test-dir "$build" -R '^(platform|entries)$' --output-on-failure

echo "== linux32: every behaviour vector on the INI files, SQLite and PostgreSQL under qemu-i386"
status=0
"$root/tests/postgres/with-postgres.sh" "${emulator[@]}" "$build/tests/test_vectors" --gtest_brief=1 || status=$?
if [ "$status" = 77 ]; then
  echo "!!! PostgreSQL is not installed: the vectors run on the INI files and SQLite only"
  "${emulator[@]}" "$build/tests/test_vectors" --gtest_brief=1
elif [ "$status" != 0 ]; then
  exit "$status"
fi

echo "== linux32: the built ZR2_DLL.so answers the console as a host"
folder=$(mktemp -d /tmp/zr2linux32.XXXXXX)
trap 'rm -rf "$folder"' EXIT
cp "$build/ZR2_DLL.so" "$folder/"
answer=$("${emulator[@]}" "$build/zr2chat" --lib "$folder/ZR2_DLL.so" --as-host --raw --nick taro --channel '#table' \
  -e '#ver' -e 'choice[zr2]')
head -n 1 <<<"$answer"
tail -n 1 <<<"$answer"
grep -q '^NOTICE #table :RA2ZOV ver\.3 ' <<<"$answer" || { echo "FAIL no version reply from the 32-bit library"; exit 1; }
grep -qx 'NOTICE #table :taro -> \[1\]zr2' <<<"$answer" || { echo "FAIL no choice reply from the 32-bit library"; exit 1; }
echo "== linux32: passed"
