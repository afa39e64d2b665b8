# Shared by the scripts: installing what is missing and configuring the build.
# shellcheck shell=bash

TW17_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TW17_BUILD="${TW17_BUILD:-$TW17_ROOT/build}"

# Debian packages the build, the tests and the program need.
TW17_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
  xvfb xauth fonts-arphic-uming fonts-wqy-zenhei
  g++-mingw-w64-x86-64-posix wine wine64 python3
  clang libclang-rt-14-dev
)

# Installs the packages of the arguments that are not installed yet; apt-get update first.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
}

configure_and_build() {
  cmake -S "$TW17_ROOT" -B "$TW17_BUILD" -G Ninja "$@" >/dev/null
  cmake --build "$TW17_BUILD"
}
