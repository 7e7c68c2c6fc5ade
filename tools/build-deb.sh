#!/usr/bin/env bash
# Builds korvel's Debian package for one architecture.
#
# Usage: tools/build-deb.sh ARCH EXECUTABLE SHARED_DIR DEB_VERSION OUTDIR
#
# SHARED_DIR holds what every architecture's package carries alike, laid out
# from the root (usr/share/man/..., usr/share/doc/..., the completions);
# EXECUTABLE (stripped) becomes /usr/bin/korvel. Writes
# OUTDIR/korvel_DEB_VERSION_ARCH.deb. The same inputs and SOURCE_DATE_EPOCH
# give the same bytes: every file and the archive carry that time, owners
# are root, and the members are in a fixed order.
set -euo pipefail

if [[ $# -ne 5 ]]; then
    echo "usage: $0 ARCH EXECUTABLE SHARED_DIR DEB_VERSION OUTDIR" >&2
    exit 2
fi
arch=$1
executable=$2
shared=$3
deb_version=$4
out=$5
: "${SOURCE_DATE_EPOCH:?set SOURCE_DATE_EPOCH to the commit time}"
export SOURCE_DATE_EPOCH

tree=$(mktemp -d)
trap 'rm -rf -- "$tree"' EXIT
cp -a -- "$shared/." "$tree/"
install -D -m 0755 -- "$executable" "$tree/usr/bin/korvel"

# The lowest C library that has every versioned symbol the executable
# takes from it; nothing else is linked dynamically.
glibc=$(readelf --dyn-syms -W -- "$executable" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -1)
[[ -n $glibc ]] || { echo "$0: $executable names no C library version" >&2; exit 1; }

mkdir -p -- "$tree/DEBIAN"
installed_kib=$(du -sk --apparent-size --exclude=DEBIAN -- "$tree" | cut -f1)
cat >"$tree/DEBIAN/control" <<CONTROL
Package: korvel
Version: $deb_version
Architecture: $arch
Maintainer: korvel developers <packages@korvel.cloud>
Installed-Size: $installed_kib
Depends: libc6 (>= $glibc)
Section: net
Priority: optional
Homepage: https://korvel.cloud
Description: command-line client of the korvel cloud hosting service
 Logs in by device authorization, lists services, creates, upgrades,
 extends, starts, stops and deletes VPS instances, opens a shell or console,
 runs remote commands, manages credits and custom domains, and prices
 configurations offline.
CONTROL
(cd -- "$tree" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)

find "$tree" -type d -exec chmod 0755 {} +
find "$tree" -type f ! -path '*/usr/bin/*' -exec chmod 0644 {} +
find "$tree" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
mkdir -p -- "$out"
dpkg-deb --root-owner-group -Zxz --build "$tree" "$out/korvel_${deb_version}_${arch}.deb" >/dev/null
