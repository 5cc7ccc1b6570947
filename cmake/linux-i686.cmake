# 32-bit x86 Linux from a 64-bit Debian: gcc -m32 (gcc-multilib, g++-multilib) against the i386
# libraries of Debian's multiarch; the programs run under qemu-user's emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# ctest runs the test programs through the emulator, with the i386 loader and libraries of this system.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /)
# libpq-dev cannot be installed for two architectures at once: its headers serve both (only the large
# object calls, which nothing here makes, depend on the word size), linked to the i386 runtime library.
set(PostgreSQL_LIBRARY /usr/lib/i386-linux-gnu/libpq.so.5 CACHE FILEPATH "libpq for i386")
# prometheus-cpp-dev cannot be either: its headers, with the i386 runtime library.
set(ZR2_PROMETHEUS_LIBRARY /usr/lib/i386-linux-gnu/libprometheus-cpp-core.so.1.0 CACHE FILEPATH "prometheus-cpp-core for i386")
