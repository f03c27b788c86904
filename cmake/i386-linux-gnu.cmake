# The 32-bit (i386) configuration: the launcher adapter is an in-process
# server of a 32-bit launcher, so it, the platform and support beneath it and
# its tests are built for i386 with the multilib compiler and the i386
# packages of the distribution.
#
# How its programs run:
# - The build tools it makes and runs during the build (the resource embedder
#   and the presentation-picture drawer) stay host (x86-64) programs
#   (tools/embed_resource), so the build needs no i386 support of the kernel.
# - The test programs are i386 programs. Where the kernel runs them (IA-32
#   emulation on, or an i386 handler registered with binfmt_misc), CTest runs
#   them as they are. Where it refuses them, CTest runs them under qemu-user's
#   i386 emulator, "qemu-i386 -L /" (cmake/qemu-i386-run): the i386
#   libraries of the distribution are installed under the host's own root,
#   so / is the emulator's library root too. With neither, the tests are
#   built and cannot run.
# J82_I386_RUN chooses: "auto" (the default: natively when the kernel runs
# i386 programs, else under the emulator), "native" or "qemu". The choice
# made is kept in the cache as J82_I386_RUNNER ("native", "qemu-i386" or
# "none"), where scripts/test reads it.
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

set(J82_I386_RUN "auto" CACHE STRING "How the i386 test programs run: auto, native or qemu")
# The i386 dynamic loader (libc6:i386) is itself an i386 program: whether
# the kernel runs it tells whether it runs the tests.
set(j82_i386_loader /lib/ld-linux.so.2)
set(j82_i386_native FALSE)
if(EXISTS ${j82_i386_loader})
  execute_process(COMMAND ${j82_i386_loader} --version RESULT_VARIABLE j82_i386_loader_result OUTPUT_QUIET ERROR_QUIET)
  if(j82_i386_loader_result EQUAL 0)
    set(j82_i386_native TRUE)
  endif()
endif()
find_program(J82_QEMU_I386 qemu-i386)
if(J82_I386_RUN STREQUAL "native" OR (J82_I386_RUN STREQUAL "auto" AND j82_i386_native))
  set(j82_i386_runner native)
  unset(CMAKE_CROSSCOMPILING_EMULATOR)
elseif(J82_QEMU_I386)
  set(j82_i386_runner qemu-i386)
  # Every i386 program that CTest or a custom command starts goes through the
  # emulator (cmake/qemu-i386-run, which also turns AddressSanitizer's leak
  # check off: it cannot stop threads under the emulator); the host build
  # tools opt out (tools/embed_resource).
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/qemu-i386-run)
else()
  set(j82_i386_runner none)
endif()
set(J82_I386_RUNNER ${j82_i386_runner} CACHE INTERNAL "How the i386 test programs run: native, qemu-i386 or none" FORCE)
