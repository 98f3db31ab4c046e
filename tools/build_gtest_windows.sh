#!/bin/sh
# Builds GoogleTest for Windows from Debian's sources (/usr/src/googletest, package
# googletest or libgtest-dev) with the repository's mingw-w64 toolchain, and installs it into
# PREFIX, where the Windows build finds it:
#     tools/build_gtest_windows.sh PREFIX
set -e
prefix=$1
source=/usr/src/googletest
here=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && exit 0
cmake -S "$source" -B "$prefix/build" --toolchain "$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$prefix/build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
cmake --install "$prefix/build" >/dev/null
