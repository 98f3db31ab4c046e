#!/bin/sh
# Builds GoogleTest from Debian's sources (/usr/src/googletest, package googletest or
# libgtest-dev) with one of the repository's cross toolchains, and installs it into PREFIX,
# where the cross build finds it:
#     tools/build_gtest_cross.sh TOOLCHAIN PREFIX
# (TOOLCHAIN: cmake/mingw-w64-x86_64.cmake for Windows, cmake/aarch64-linux-gnu.cmake for ARM)
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$here/$1
prefix=$2
source=/usr/src/googletest
[ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && exit 0
cmake -S "$source" -B "$prefix/build" --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$prefix/build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
cmake --install "$prefix/build" >/dev/null
