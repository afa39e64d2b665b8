# Shared by the scripts: installing what is missing and configuring the build.
# shellcheck shell=bash

TW17_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TW17_BUILD="${TW17_BUILD:-$TW17_ROOT/build}"

# Debian packages the build, the tests and the program need.
TW17_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev  # tw17ctl's JSON output
  libedit-dev  # tw17ctl shell's line editing and history
  qt6-base-dev libgl-dev
  xvfb xauth fonts-arphic-uming fonts-wqy-zenhei
  g++-mingw-w64-x86-64-posix wine wine64 fonts-wine locales python3
  mbpoll  # the Modbus master scripts/bench-cli measures tw17ctl against
  python3-serial  # its RFC 2217 server example is the independent server of the rfc2217:// tests
  clang libclang-rt-14-dev
  # scripts/release and its test: the 32-bit Windows build, the installer, the guide as HTML,
  # the Debian package's checks, Qt's own Chinese texts
  g++-mingw-w64-i686-posix nsis python3-markdown dpkg-dev desktop-file-utils man-db
  qt6-translations-l10n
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

# Wine's 32-bit half, which runs the x86 zip's programs: Debian's wine32 of the i386
# architecture (some 170 MB to fetch, 730 MB installed). Debian offers it once i386 is one of
# the machine's architectures, added here when it is not. Only scripts/test-release calls this:
# scripts/run and the other stages never pull it in.
ensure_wine32() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  # wine32 is missing then, so ensure_packages updates the lists, i386's with them.
  ensure_packages wine32:i386
}

configure_and_build() {
  cmake -S "$TW17_ROOT" -B "$TW17_BUILD" -G Ninja "$@" >/dev/null
  cmake --build "$TW17_BUILD"
}

# configure_windows BUILD [x86_64|i686] [ON|OFF]: the MinGW-w64 cross build of the Windows
# programs (Release, the Win32 window, no benchmarks) in BUILD, with its tests unless OFF. One
# set of settings for every script, so that none undoes another's build.
configure_windows() {
  cmake -S "$TW17_ROOT" -B "$1" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TW17_ROOT/cmake/mingw-w64-${2:-x86_64}.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTW17_BUILD_APP=OFF -DTW17_BUILD_BENCH=OFF \
    -DTW17_BUILD_TESTS="${3:-ON}" >/dev/null
}

# Stages of a long run (scripts/test): each prints one line, keeps its whole output in
# $TW17_TEST_LOGS/<name>.log, and appends it to $TW17_BUILD/test.log.
TW17_TEST_LOGS="$TW17_BUILD/test-logs"
TW17_FAILED_STAGES=()

stages_begin() {
  TW17_STAGES_START=$(date +%s)
  mkdir -p "$TW17_TEST_LOGS"
  : >"$TW17_BUILD/test.log"
  echo "scripts/$(basename "$0"): full output in $TW17_BUILD/test.log"
}

# stage NAME COMMAND...: runs COMMAND (a program or a function, stdin from /dev/null, errexit
# on) and prints "NAME: ok (...)" or "NAME: FAILED (...)" followed by the failure. The first
# line of what summary_NAME prints goes into that line, any further ones below it. Call it as
# a plain command, never as `stage ... || x`: bash would switch errexit off inside COMMAND.
stage() {
  local name=$1
  shift
  local log="$TW17_TEST_LOGS/$name.log"
  local began=$SECONDS rc=0
  # Not `(...) || rc=$?`: that context would switch errexit off inside the stage's functions.
  set +e
  (
    set -e
    "$@"
  ) </dev/null >"$log" 2>&1
  rc=$?
  set -e
  local took=$((SECONDS - began))
  local summary=""
  if declare -F "summary_$name" >/dev/null; then
    summary=$("summary_$name" "$log" 2>/dev/null || true)
  fi
  {
    echo "==== stage $name: exit $rc, $took s"
    cat "$log"
  } >>"$TW17_BUILD/test.log"
  local first=${summary%%$'\n'*} rest=""
  [ "$first" = "$summary" ] || rest=${summary#*$'\n'}
  if [ "$rc" -eq 0 ]; then
    echo "$name: ok (${first:+$first, }$took s)"
    [ -z "$rest" ] || printf '%s\n' "$rest" | sed 's/^/  /'
    return
  fi
  echo "$name: FAILED (exit $rc, $took s; log: $log)"
  if declare -F "failures_$name" >/dev/null; then
    "failures_$name" "$log"
  else
    grep -v -E '^\[[0-9]+/[0-9]+\] ' "$log" || true
  fi
  TW17_FAILED_STAGES+=("$name")
}

# Ends the run here when a stage so far failed (later stages need what it makes).
stop_if_failed() {
  [ ${#TW17_FAILED_STAGES[@]} -eq 0 ] || stages_end
}

# Ends the run: one closing line, status 1 when a stage failed.
stages_end() {
  local took=$(($(date +%s) - TW17_STAGES_START))
  if [ ${#TW17_FAILED_STAGES[@]} -gt 0 ]; then
    echo "scripts/$(basename "$0"): FAILED in ${TW17_FAILED_STAGES[*]} ($took s)"
    exit 1
  fi
  echo "scripts/$(basename "$0"): all stages passed ($took s)"
  exit 0
}
