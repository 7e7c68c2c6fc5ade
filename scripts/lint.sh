#!/usr/bin/env bash
# Static analysis of src/: clang-tidy 16 with the committed .clang-tidy, then
# cppcheck. Any finding fails the run; a finding that is wrong is silenced
# where it stands, with a comment saying why.
# Usage: scripts/lint.sh [BUILD_DIR]   (default build-lint; only configured, never built)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-lint}"

"$root/scripts/install-deps.sh"
"$root/scripts/install-fuzz-deps.sh"   # clang 16 and libc++, as the fuzz build uses
missing=()
for p in clang-tidy-16 cppcheck; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    "${missing[@]}" </dev/null
fi

# clang reads the code as clang++-16 with libc++ would compile it: libstdc++
# 12 keeps <expected> from clang 16. Only the compile commands are wanted.
# Asio 1.74 reaches for std::result_of, which libc++ drops in C++23, unless
# told that std::invoke_result is there.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_CXX_FLAGS="-stdlib=libc++" \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DKORVEL_TESTS=OFF >/dev/null

mapfile -t sources < <(cd "$root" && git ls-files 'src/*.cpp')
status=0
# A file takes seconds to a minute and a half. A check's analysis can run
# away on one function (clang-tidy 16's optional-access dataflow did, for
# over ten minutes, on a template loop instantiated per command), so each
# file has a limit, and running over it is a finding that names the file.
tidy() {
  timeout 300 clang-tidy-16 -p "$build" --quiet --extra-arg=-DFMT_HEADER_ONLY \
    --extra-arg=-DBOOST_ASIO_HAS_STD_INVOKE_RESULT "$1" 2>/dev/null
  local rc=$?
  [ "$rc" -eq 124 ] && echo "lint: clang-tidy ran over 5 minutes on $1" >&2
  return "$rc"
}
export -f tidy
export build
printf '%s\n' "${sources[@]/#/$root/}" | xargs -P "$(nproc)" -n 1 bash -c 'tidy "$0"' || status=1

cppcheck -j "$(nproc)" --quiet --error-exitcode=1 --inline-suppr --std=c++20 --enable=warning,performance,portability \
  --suppressions-list="$root/.cppcheck-suppressions" -I "$root/src" "$root/src" || status=1

[ "$status" -eq 0 ] && echo "lint: no findings"
exit "$status"
