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
#     version.json        {"version": VERSION, "build_date": the commit's date,
#                          "sha256": {each executable's name: its digest}}
#     version.json.sig    the signature of version.json's exact bytes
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

"$root/scripts/install-deps.sh" --release

# Nothing from the caller's environment may change the compiler's input.
unset CXXFLAGS CPPFLAGS LDFLAGS CCACHE_BASEDIR
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

mkdir -p -- "$out"
out=$(cd -- "$out" && pwd)

# build ARCH [cmake args...]: builds korvel in build-release/ARCH and puts
# it in OUTDIR as korvel-linux-ARCH.
build() {
    local arch=$1
    shift
    local dir="$root/build-release/$arch"
    # No setting survives from an earlier configure of this directory; the
    # objects do, and are rebuilt only where a command changed.
    rm -f -- "$dir/CMakeCache.txt"
    cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "$@" \
        -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF -DKORVEL_STATIC=ON \
        -DKORVEL_VERSION="$version" -DKORVEL_BUILD_DATE="$build_date" -DKORVEL_COMMIT="$commit" \
        -DKORVEL_UPDATE_PUBLIC_KEY="$public_key" -DCMAKE_EXE_LINKER_FLAGS="-s" >/dev/null
    ninja -C "$dir" korvel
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

build amd64
build arm64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DYAML_CPP_LIBRARY="$yaml_arm64_library"

for arch in amd64 arm64; do
    "$root/tools/sign-release.sh" "$key" "$out/korvel-linux-$arch"
done
# The manifest comes last, so it never names a release whose files are not
# all there.
"$root/tools/write-manifest.sh" "$key" "$out" "$version" "$build_date"
echo "release $version ($commit, $build_date) in $out"
