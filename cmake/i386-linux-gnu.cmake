# The 32-bit (i386) configuration: the launcher adapter is an in-process
# server of a 32-bit launcher, so it, the platform and support beneath it and
# its tests are built for i386 with the multilib compiler and the i386
# packages of the distribution.
#
# The host runs i386 programs natively, so this is not a cross build: build
# tools made here (the resource embedder) run during the build.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# pkg-config (used by the libxml2 and FreeType look-ups) answers for i386.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
