#!/usr/bin/env bash
# The Windows part of CI, from Linux with Debian's mingw-w64 and Wine:
#   1. builds ZR2_DLL.dll for 32-bit Windows as it ships (what the host loads) and checks its export
#      table;
#   2. builds a 64-bit test build (dice hook, vector host, stand-in Vellum.dll) and, under 64-bit
#      Wine in a Japanese locale (code page 932), runs the platform checks and every behaviour vector
#      with the entries looked up by name and by ordinal;
#   3. builds the DLL as it ships for 64-bit Windows and has it answer RollDice by name and by
#      ordinal 6;
#   4. with ZR2_WINDOWS_32=1, steps 2 and 3 for the 32-bit DLL under 32-bit Wine as well. The
#      machine must run 32-bit x86 code for that; CI machines do not (Wine's 32-bit loader fails
#      there with "Exec format error"), so CI runs the same checks on the 64-bit build.
# Missing packages are installed (with the i386 architecture that 32-bit Wine needs). When they
# cannot be, the Windows part is skipped with a loud notice; under CI (CI=true) it fails instead.
#   tools/windows/build-and-test.sh
#   (build folders: build-win32/, build-win64/, build-win64-release/, build-win32-test/)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build32=${ZR2_BUILD_WIN32:-$root/build-win32}
build32test=${ZR2_BUILD_WIN32_TEST:-$root/build-win32-test}
build64=${ZR2_BUILD_WIN64:-$root/build-win64}
build64release=${ZR2_BUILD_WIN64_RELEASE:-$root/build-win64-release}
with32=${ZR2_WINDOWS_32:-0}
locale_name=ja_JP.UTF-8

# shellcheck source=../ci-part.sh
source "$root/tools/ci-part.sh"
unavailable() { part_unavailable "WINDOWS BUILD AND TESTS" "$@"; }

echo "== windows: tools"
packages=(cmake g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 locales)
[ "$with32" = 1 ] && packages+=(wine32:i386)
install_missing "${packages[@]}" || unavailable "could not install the missing ones of ${packages[*]}"
# Wine takes its code page from the locale, which must exist; it is set for Wine only, never for
# this shell, so that nothing warns about a locale it cannot load.
has_locale() { locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\?8'; }
if ! has_locale; then
  echo "generating the locale $locale_name"
  localedef -i ja_JP -f UTF-8 "$locale_name" || unavailable "could not generate the locale $locale_name"
  has_locale || unavailable "the locale $locale_name is still missing after localedef"
fi

configure() {
  local folder=$1 toolchain=$2
  shift 2
  mkdir -p "$folder"
  cmake -S "$root" -B "$folder" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" -DCMAKE_BUILD_TYPE=Release "$@" \
    >"$folder/configure.log" 2>&1 || {
    cat "$folder/configure.log"
    return 1
  }
}

windows_path() { echo "Z:${1//\//\\}"; }
prefixes=()
stop_wine() {
  for prefix in "${prefixes[@]}"; do WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; done
}
trap stop_wine EXIT

# run_wine ARCH FOLDER COMMAND...: in a prefix of FOLDER made for win32 or win64.
run_wine() {
  local arch=$1 folder=$2
  shift 2
  local loader=wine
  [ "$arch" = win64 ] && loader=/usr/lib/wine/wine64
  local prefix=$folder/wine-prefix-$arch
  if [ ! -d "$prefix" ]; then
    prefixes+=("$prefix")
    # The first start makes the prefix; its messages are noise unless it fails.
    env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all \
      WINEDLLOVERRIDES="mscoree,mshtml=" LANG=$locale_name LC_ALL=$locale_name \
      timeout 300 "$loader" wineboot --init >"$folder/wineboot-$arch.log" 2>&1 || {
      cat "$folder/wineboot-$arch.log"
      return 1
    }
  fi
  prefixes+=("$prefix")
  env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" LANG=$locale_name LC_ALL=$locale_name \
    timeout 900 "$loader" "$@"
}

# test_build ARCH FOLDER TOOLCHAIN: the vector host and platform checks against the test DLL.
test_build() {
  local arch=$1 folder=$2 toolchain=$3
  echo "== windows: $arch test build"
  configure "$folder" "$toolchain" -DZR2_WINDOWS_TEST_SEAM=ON
  cmake --build "$folder" --target ZR2_DLL zr2_host_fixture zr2_vector_host zr2_platform_check zr2_release_check -j2
  echo "== windows: platform checks and behaviour vectors under $arch Wine"
  run_wine "$arch" "$folder" "$folder/zr2_platform_check.exe" "$(windows_path "$folder/Vellum.dll")"
  run_wine "$arch" "$folder" "$folder/zr2_vector_host.exe" "$(windows_path "$folder/ZR2_DLL.dll")" \
    "$(windows_path "$root/tests/vectors")" "$(windows_path "$folder/Vellum.dll")" --code-page 932
}

# release_check ARCH FOLDER TOOLCHAIN TEST_FOLDER: the DLL as it ships answers by name and ordinal.
release_check() {
  local arch=$1 folder=$2 toolchain=$3 test_folder=$4
  echo "== windows: the shipped $arch DLL under $arch Wine"
  configure "$folder" "$toolchain" -DZR2_TESTS=OFF
  cmake --build "$folder" --target ZR2_DLL -j2
  ZR2_WINDOWS_BITS=${arch#win} "$root/tools/windows/check-exports.sh" "$folder/ZR2_DLL.dll" "$root/src"
  run_wine "$arch" "$test_folder" "$test_folder/zr2_release_check.exe" "$(windows_path "$folder/ZR2_DLL.dll")"
}

echo "== windows: 32-bit ZR2_DLL.dll as it ships"
configure "$build32" mingw-i686.cmake -DZR2_TESTS=OFF
cmake --build "$build32" --target ZR2_DLL -j2
"$root/tools/windows/check-exports.sh" "$build32/ZR2_DLL.dll" "$root/src"

test_build win64 "$build64" mingw-x86_64.cmake
release_check win64 "$build64release" mingw-x86_64.cmake "$build64"

if [ "$with32" = 1 ]; then
  test_build win32 "$build32test" mingw-i686.cmake
  echo "== windows: the shipped 32-bit DLL under 32-bit Wine"
  run_wine win32 "$build32test" "$build32test/zr2_release_check.exe" "$(windows_path "$build32/ZR2_DLL.dll")"
fi
