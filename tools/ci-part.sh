# What the scripts of CI's parts share (tools/windows, tools/linux32); sourced, not run.

# part_unavailable PART REASON...: a part that cannot run is skipped with a loud notice; under CI
# (CI=true) it fails instead.
part_unavailable() {
  local part=$1
  shift
  echo
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
  if [ "${CI:-}" = true ]; then
    echo "!!! $part CANNOT RUN: $*"
    echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
    exit 1
  fi
  echo "!!! $part SKIPPED: $*"
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
  exit 0
}

# install_missing PACKAGE...: installs those not installed yet, adding the i386 architecture for a
# PACKAGE:i386. Never removes a package (an i386 one that would push out a 64-bit one stops the
# install instead); waits for another installer's lock. Fails when they cannot be installed.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "installing ${missing[*]}"
  local apt_options=(-o DPkg::Lock::Timeout=600 -qq)
  if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386 || return 1
  fi
  apt-get "${apt_options[@]}" update &&
    DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" install -y --no-install-recommends --no-remove \
      "${missing[@]}"
}
