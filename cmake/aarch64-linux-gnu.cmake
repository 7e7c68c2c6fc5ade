# Linux ARM64 with Debian's cross compiler (g++-aarch64-linux-gnu). OpenSSL
# and c-ares are the arm64 multiarch packages under
# /usr/lib/aarch64-linux-gnu; Boost, nlohmann/json and fmt are header-only
# and shared with the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# FindOpenSSL asks pkg-config first; the host's answer would name the
# x86-64 libraries.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
