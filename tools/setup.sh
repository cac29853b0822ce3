#!/bin/sh
# Install the Debian packages of tools/setup/debian-packages.txt that are not installed yet, and
# those of tools/setup/debian-newer.txt from the newer suite named there.
set -e
here=$(dirname "$0")
missing=""
for p in $(grep -v '^#' "$here/setup/debian-packages.txt"); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# Packages of tools/setup/debian-newer.txt older than their least version, and their suites.
newer=""
suites=""
while read -r p v suite; do
    case "$p" in ''|'#'*) continue ;; esac
    have=$(dpkg-query -W -f='${Version}' "$p" 2>/dev/null || true)
    if [ -z "$have" ] || dpkg --compare-versions "$have" lt "$v"; then
        newer="$newer $p"
        case " $suites " in *" $suite "*) ;; *) suites="$suites $suite" ;; esac
    fi
done < "$here/setup/debian-newer.txt"
[ -z "$missing" ] && [ -z "$newer" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
for suite in $suites; do
    # The suite from the machine's own Debian mirror, pinned so that apt takes only the listed
    # packages from it.
    uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    [ -n "$uri" ] || uri=$(awk '$1 == "deb" && $0 ~ / main/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
    [ -n "$uri" ] || { echo "setup: no Debian mirror found in apt's sources for $suite" >&2; exit 1; }
    packages=$(awk -v s="$suite" '$1 !~ /^#/ && $3 == s { printf "%s ", $1 }' "$here/setup/debian-newer.txt")
    printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$uri" "$suite" | $SUDO tee "/etc/apt/sources.list.d/quib-$suite.sources" >/dev/null
    printf 'Package: %s\nPin: release n=%s\nPin-Priority: 990\n\nPackage: *\nPin: release n=%s\nPin-Priority: -1\n' \
        "$packages" "$suite" "$suite" | $SUDO tee "/etc/apt/preferences.d/quib-$suite" >/dev/null
done
echo "setup: installing$missing$newer"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing $newer
