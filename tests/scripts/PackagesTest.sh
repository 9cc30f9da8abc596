#!/usr/bin/env bash
# What each set-up script installs: run, test and bench install the packages for everybody and
# nothing of a section; fuzz installs those and its own section. The scripts run on a copy of
# the scripts folder with stand-ins for the package and build tools: nothing is installed or
# built, and apt-get writes down what it was asked for. Usage: PackagesTest.sh <repository>
set -euo pipefail
repo="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/copy/scripts" "$work/bin"
cp "$repo"/scripts/* "$work/copy/scripts/"

stub() { printf '#!/bin/sh\n%s\n' "$2" > "$work/bin/$1"; chmod +x "$work/bin/$1"; }
stub dpkg-query 'exit 1'
stub apt-get '[ "$1" = update ] || echo "$@" >> "$ZV_APT_LOG"'
stub sudo 'exec "$@"'
stub cmake 'exit 0'
stub ctest 'exit 0'
stub ccache 'exit 0'

section_packages=$(awk '/^\[.*\]/ { inside = 1; next } inside && !/^[[:space:]]*(#|$)/ { print $1 }' \
  "$repo/scripts/packages.txt")
everybody=$(awk '/^\[.*\]/ { exit } !/^[[:space:]]*(#|$)/ { print $1 }' "$repo/scripts/packages.txt")
fuzz_packages=$(awk '/^\[/ { inside = ($0 ~ /^\[fuzz\]/); next } inside && !/^[[:space:]]*(#|$)/ { print $1 }' \
  "$repo/scripts/packages.txt")
[ -n "$everybody" ] || { echo "no packages for everybody in packages.txt"; exit 1; }
[ -n "$fuzz_packages" ] || { echo "packages.txt has no [fuzz] section"; exit 1; }

failed=0
for script in run test bench fuzz; do
  log="$work/$script.log"
  : > "$log"
  PATH="$work/bin:$PATH" ZV_APT_LOG="$log" bash "$work/copy/scripts/$script" > /dev/null 2>&1 || true
  asked=" $(tr '\n' ' ' < "$log") "
  for pkg in $everybody; do
    case "$asked" in *" $pkg "*) ;; *) echo "scripts/$script does not install $pkg"; failed=1 ;; esac
  done
  if [ "$script" = fuzz ]; then
    for pkg in $fuzz_packages; do
      case "$asked" in *" $pkg "*) ;; *) echo "scripts/fuzz does not install $pkg"; failed=1 ;; esac
    done
  else
    for pkg in $section_packages; do
      case "$asked" in *" $pkg "*) echo "scripts/$script installs $pkg, a package of a section"; failed=1 ;; esac
    done
  fi
done
exit $failed
