#!/bin/sh
# Install the Debian packages of tools/setup/debian-packages.txt that are not installed yet.
set -e
here=$(dirname "$0")
missing=""
for p in $(grep -v '^#' "$here/setup/debian-packages.txt"); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "setup: installing$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
