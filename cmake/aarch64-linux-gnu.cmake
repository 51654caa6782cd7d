# Cross build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu) and the arm64 multiarch -dev packages
# (`dpkg --add-architecture arm64`, then `apt-get install libfoo-dev:arm64`).
#
#   cmake -S . -B build/arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# The compiler already searches the arm64 multiarch folders
# (/usr/include/aarch64-linux-gnu, /usr/lib/aarch64-linux-gnu), so no sysroot
# is needed.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# pkg-config must see only the arm64 .pc files (and the architecture-free
# ones of header-only packages), never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Test programs run through qemu-aarch64 with the arm64 multiarch loader and
# libraries (libc6:arm64 comes with the :arm64 -dev packages). The cross
# toolchain's own loader under /usr/aarch64-linux-gnu is not used: it need not
# be the same build as the multiarch libc it would load, and a mismatched pair
# hangs threaded programs.
find_program(QUOREL_QEMU_AARCH64 qemu-aarch64)
if(QUOREL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QUOREL_QEMU_AARCH64}")
endif()
