# Shared by scripts/run, scripts/test and scripts/bench: install what is missing, then configure.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# zv_wanted_packages [section...]: the packages of scripts/packages.txt before its first
# "[section]" line, which every script installs, and those of the sections named.
zv_wanted_packages() {
  awk -v want=" $* " '
    /^[[:space:]]*(#|$)/ { next }
    /^\[.*\][[:space:]]*$/ { sub(/[[:space:]]*$/, ""); section = substr($0, 2, length($0) - 2); next }
    section == "" || index(want, " " section " ") { print $1 }
  ' "$ROOT/scripts/packages.txt"
}

# zv_install_packages [section...]: installs the wanted packages that are missing.
zv_install_packages() {
  local wanted missing=()
  wanted=$(zv_wanted_packages "$@")
  for pkg in $wanted; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# ZV_JOBS caps the parallel jobs when several builds share the machine.
zv_jobs() { echo "${ZV_JOBS:-$(nproc 2>/dev/null || echo 4)}"; }

# zv_configure <build dir> <cmake args...>
zv_configure() {
  local dir="$1"; shift
  local launcher=()
  # ccache only speeds up rebuilds where it is installed; the build never needs it.
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
}
