#!/usr/bin/env bash
# Builds korvel's release for Linux x86-64 and ARM64 from the checked-out
# commit and signs it.
#
# Usage: scripts/release.sh VERSION KEYFILE OUTDIR
#
# KEYFILE is the Ed25519 release signing key (PEM); the executables trust
# its public half for their own updates. OUTDIR, new or empty, receives
# exactly what the web host serves under /cli/:
#     korvel-linux-amd64  korvel-linux-amd64.sha256  korvel-linux-amd64.sha256.sig
#     korvel-linux-arm64  korvel-linux-arm64.sha256  korvel-linux-arm64.sha256.sig
#     korvel_DEBVERSION_amd64.deb  .deb.sha256  .deb.sha256.sig
#     korvel_DEBVERSION_arm64.deb  .deb.sha256  .deb.sha256.sig
#     version.json        {"version": VERSION, "build_date": the commit's date,
#                          "sha256": {each executable's name: its digest}}
#     version.json.sig    the signature of version.json's exact bytes
# DEBVERSION is VERSION as Debian orders versions (tools/debian-version.sh);
# a VERSION that has none (a "-dirty" build, say) is refused before anything
# is built. The packages install the same executables as /usr/bin/korvel,
# with the manual page and the bash, zsh and fish completions.
# The build directories are build-release/{amd64,arm64} in the work tree.
#
# The same commit and VERSION give byte-identical executables: the build date
# is the commit's, no path of this machine is compiled in (CMakeLists.txt maps
# the source directory to "." for every build), and symbols are stripped.
# What the builds need is installed first (`scripts/install-deps.sh --release`).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [[ $# -ne 3 ]]; then
    echo "usage: $0 VERSION KEYFILE OUTDIR" >&2
    exit 2
fi
version=$1
key=$2
out=$3

# The version becomes a C++ string literal and a JSON string: no quotes,
# backslashes or blanks can reach either.
if [[ ! $version =~ ^[A-Za-z0-9][A-Za-z0-9._+-]*$ ]]; then
    echo "$0: VERSION may hold only letters, digits and . _ + - (got '$version')" >&2
    exit 2
fi
deb_version=$("$root/tools/debian-version.sh" "$version")
[[ -f $key ]] || { echo "$0: no key file $key" >&2; exit 1; }
public_key=$("$root/tools/release-public-key.sh" "$key")
if [[ -e $out && -n $(ls -A -- "$out") ]]; then
    echo "$0: $out is not empty" >&2
    exit 1
fi

# The stamped commit must be what is compiled: no edits, no untracked
# sources (the build picks up every .cpp under src/).
if [[ -n $(git -C "$root" status --porcelain) ]]; then
    echo "$0: the work tree has changes; commit them or build from a clean checkout" >&2
    exit 1
fi
commit=$(git -C "$root" rev-parse --short=7 HEAD)
build_date=$(git -C "$root" log -1 --format=%cs)
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

"$root/scripts/install-deps.sh" --release

# Nothing from the caller's environment may change the compiler's input.
unset CXXFLAGS CPPFLAGS LDFLAGS CCACHE_BASEDIR
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

mkdir -p -- "$out"
out=$(cd -- "$out" && pwd)

# build ARCH TARGETS [cmake args...]: builds TARGETS (korvel among them) in
# build-release/ARCH and puts korvel in OUTDIR as korvel-linux-ARCH.
build() {
    local arch=$1
    local targets=$2
    shift 2
    local dir="$root/build-release/$arch"
    # No setting survives from an earlier configure of this directory; the
    # objects do, and are rebuilt only where a command changed.
    rm -f -- "$dir/CMakeCache.txt"
    cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "$@" \
        -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF -DKORVEL_STATIC=ON \
        -DKORVEL_VERSION="$version" -DKORVEL_BUILD_DATE="$build_date" -DKORVEL_COMMIT="$commit" \
        -DKORVEL_UPDATE_PUBLIC_KEY="$public_key" -DCMAKE_EXE_LINKER_FLAGS="-s" >/dev/null
    # shellcheck disable=SC2086
    ninja -C "$dir" $targets
    install -m 0755 "$dir/korvel" "$out/korvel-linux-$arch"
}

# Debian's libyaml-cpp-dev is not multiarch: its arm64 package cannot be
# installed beside the host's. Its static library is taken from the package
# (fetched and checked by apt, as an install would be) unpacked in the build
# directory; the headers are the host's, of the same upstream version.
yaml_arm64="$root/build-release/arm64-yaml-cpp"
yaml_arm64_library="$yaml_arm64/usr/lib/aarch64-linux-gnu/libyaml-cpp.a"
if [[ ! -f $yaml_arm64_library ]]; then
    rm -rf -- "$yaml_arm64"
    mkdir -p -- "$yaml_arm64/download"
    (cd -- "$yaml_arm64/download" && apt-get -q download libyaml-cpp-dev:arm64 </dev/null)
    dpkg-deb -x "$yaml_arm64"/download/libyaml-cpp-dev_*_arm64.deb "$yaml_arm64"
fi

build amd64 "korvel korvel-manpage"
build arm64 korvel -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DYAML_CPP_LIBRARY="$yaml_arm64_library"

# What both packages carry alike. The completions are what `korvel
# completion SHELL` prints (VPS names still come at run time); this korvel
# reads nothing and reaches nothing, and is pointed at loopback regardless.
shared="$root/build-release/package"
rm -rf -- "$shared"
mkdir -p -- "$shared/usr/share/man/man1" "$shared/usr/share/doc/korvel" \
    "$shared/usr/share/bash-completion/completions" "$shared/usr/share/zsh/vendor-completions" \
    "$shared/usr/share/fish/vendor_completions.d"
"$root/build-release/amd64/korvel-manpage" "$shared/usr/share/man/man1/korvel.1" "$version" "$build_date"
gzip -9n "$shared/usr/share/man/man1/korvel.1"
completion_home=$(mktemp -d)
for shell in bash zsh fish; do
    case $shell in
        bash) file=usr/share/bash-completion/completions/korvel ;;
        zsh) file=usr/share/zsh/vendor-completions/_korvel ;;
        fish) file=usr/share/fish/vendor_completions.d/korvel.fish ;;
    esac
    HOME=$completion_home KORVEL_API_URL=http://127.0.0.1:9 "$out/korvel-linux-amd64" completion "$shell" \
        >"$shared/$file"
done
rm -rf -- "$completion_home"
install -m 0644 "$root/packaging/copyright" "$shared/usr/share/doc/korvel/copyright"
{
    echo "korvel ($deb_version) unstable; urgency=medium"
    echo
    echo "  * Release $version, built from commit $commit."
    echo
    echo " -- korvel developers <packages@korvel.cloud>  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} >"$shared/usr/share/doc/korvel/changelog"
gzip -9n "$shared/usr/share/doc/korvel/changelog"

for arch in amd64 arm64; do
    "$root/tools/build-deb.sh" "$arch" "$out/korvel-linux-$arch" "$shared" "$deb_version" "$out"
done
for file in korvel-linux-amd64 korvel-linux-arm64 "korvel_${deb_version}_amd64.deb" "korvel_${deb_version}_arm64.deb"; do
    "$root/tools/sign-release.sh" "$key" "$out/$file"
done
# The manifest comes last, so it never names a release whose files are not
# all there.
"$root/tools/write-manifest.sh" "$key" "$out" "$version" "$build_date"
echo "release $version ($commit, $build_date) in $out"
