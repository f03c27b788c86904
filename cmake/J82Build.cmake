# Shared build helpers of the J82 project.

function(j82_apply_sanitizers)
  if(J82_FUZZ)
    # Every library instrumented for coverage; the shared platform library
    # takes the sanitizers' runtime from its shared form. Optimised as far
    # as fuzzing wants it (assertions and debug information kept): unoptimised
    # code with the coverage and sanitizer checks runs several times slower.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined -O1)
    add_link_options(-fsanitize=address,undefined -shared-libasan)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(asan_runtime_dir ${asan_runtime} DIRECTORY)
    set(CMAKE_BUILD_RPATH "$ORIGIN;${asan_runtime_dir}" PARENT_SCOPE)
    return()
  endif()
  if(J82_SANITIZE STREQUAL "address")
    # Line tables only: the sanitizers' reports keep their files and lines,
    # and the build that scripts/test makes on a fresh machine compiles about
    # a third faster than with full debug information.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1)
    add_link_options(-fsanitize=address,undefined)
  elseif(J82_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
  elseif(NOT J82_SANITIZE STREQUAL "")
    message(FATAL_ERROR "J82_SANITIZE must be empty, 'address' or 'thread'")
  endif()
endfunction()

# Warnings for the project's own code, treated as errors.
function(j82_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  if(J82_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a unity batch every source but the first is an included file, and g++
    # warns of a class there whose member's type lives in that source's
    # anonymous namespace, which is sound inside the one translation unit.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(J82_FUZZ)
    # The fuzz build is clang's; the warnings are held by the regular build.
    target_compile_options(${target} PRIVATE -Wno-error)
  endif()
endfunction()

# A static library of the project's own code, compiled into each deliverable
# with hidden visibility so every deliverable keeps its own globals.
function(j82_static_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  j82_warnings(${target})
endfunction()

# A deliverable shared library: output file NAME.so, only the entry points of
# its version script exported, linked with -Bsymbolic.
function(j82_deliverable_library target)
  cmake_parse_arguments(ARG "" "VERSION_SCRIPT" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined
                      -Wl,--version-script=${ARG_VERSION_SCRIPT})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_VERSION_SCRIPT})
  j82_warnings(${target})
  j82_add_version_info(${target} ORIGINAL_FILENAME ${target}.dll)
endfunction()

# Embeds an XML resource (UTF-8 source file) into TARGET as UTF-16LE with a
# byte-order mark, found again by FindResourceW(module, id, "XML").
function(j82_add_xml_resource target id source)
  get_filename_component(src ${source} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_xml_resource_${id}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND j82-embed-resource ${src} ${out} XML ${id}
    DEPENDS j82-embed-resource ${src}
    COMMENT "Embedding XML resource ${id} into ${target}")
  # Every embedded resource names its bytes alike: each is a file of its own.
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${target} PRIVATE ${out})
endfunction()

# Embeds a text resource (UTF-8 source file) of any type into TARGET as
# UTF-16LE with a byte-order mark (registration scripts: type REGISTRY).
function(j82_add_text_resource target type id source)
  get_filename_component(src ${source} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${type}_resource_${id}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND j82-embed-resource ${src} ${out} ${type} ${id}
    DEPENDS j82-embed-resource ${src}
    COMMENT "Embedding ${type} resource ${id} into ${target}")
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${target} PRIVATE ${out})
endfunction()

# The same for a file's bytes as they are (source may be a generated file).
function(j82_add_binary_resource target type id source)
  get_filename_component(src ${source} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${type}_resource_${id}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND j82-embed-resource --binary ${src} ${out} ${type} ${id}
    DEPENDS j82-embed-resource ${src}
    COMMENT "Embedding ${type} resource ${id} into ${target}")
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${target} PRIVATE ${out})
endfunction()

# Compiles a type-library description (see tools/typelib_compile) and
# embeds the library into TARGET as resource TYPELIB id; SYSTEM win32 for
# a module built for 32-bit processes whatever this build is.
function(j82_add_type_library target id description)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "SYSTEM" "")
  if(NOT arg_SYSTEM)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(arg_SYSTEM win64)
    else()
      set(arg_SYSTEM win32)
    endif()
  endif()
  get_filename_component(src ${description} ABSOLUTE)
  get_filename_component(name ${description} NAME_WE)
  set(tlb ${CMAKE_CURRENT_BINARY_DIR}/${name}.tlb)
  add_custom_command(
    OUTPUT ${tlb}
    COMMAND j82-compile-typelib --system ${arg_SYSTEM} ${src} ${tlb}
    DEPENDS j82-compile-typelib ${src}
    COMMENT "Compiling the type library ${name}")
  j82_add_binary_resource(${target} TYPELIB ${id} ${tlb})
endfunction()

# The file version every deliverable carries, four numbers.
set(J82_FILE_VERSION "1.0.0.1" CACHE STRING "File version of the deliverables (a.b.c.d)")

# Gives TARGET a version record (the stand-in for a Windows version
# resource), read by GetFileVersionInfoW and VerQueryValueW:
#   j82_add_version_info(target [VERSION a.b.c.d] [ORIGINAL_FILENAME name] [TYPE DLL|APP])
function(j82_add_version_info target)
  cmake_parse_arguments(ARG "" "VERSION;ORIGINAL_FILENAME;TYPE" "" ${ARGN})
  if(NOT ARG_VERSION)
    set(ARG_VERSION ${J82_FILE_VERSION})
  endif()
  if(NOT ARG_ORIGINAL_FILENAME)
    set(ARG_ORIGINAL_FILENAME ${target})
  endif()
  set(file_type 2)
  if(ARG_TYPE STREQUAL "APP")
    set(file_type 1)
  endif()
  string(REPLACE "." ";" parts "${ARG_VERSION}")
  list(LENGTH parts count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "j82_add_version_info: VERSION must be four numbers a.b.c.d")
  endif()
  list(GET parts 0 v0)
  list(GET parts 1 v1)
  list(GET parts 2 v2)
  list(GET parts 3 v3)
  math(EXPR version_ms "(${v0} << 16) | ${v1}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR version_ls "(${v2} << 16) | ${v3}" OUTPUT_FORMAT HEXADECIMAL)
  set(version_text "${v0}, ${v1}, ${v2}, ${v3}")
  set(original_filename ${ARG_ORIGINAL_FILENAME})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_record.cpp)
  file(CONFIGURE OUTPUT ${out} @ONLY CONTENT [=[
// Generated by j82_add_version_info; do not edit.
#include "platform/files/version_record.h"

namespace {

namespace record = platform::version_record;

constexpr std::array<record::StringPair, 3> kStrings{{
    {u"FileVersion", u"@version_text@"},
    {u"ProductVersion", u"@version_text@"},
    {u"OriginalFilename", u"@original_filename@"},
}};

constexpr record::FixedVersion kVersion{@version_ms@u, @version_ls@u, @version_ms@u, @version_ls@u, @file_type@u};

[[gnu::used, gnu::section(".j82_version")]] constexpr auto kRecord =
    record::BuildRecord<record::RecordSize(kStrings)>(kVersion, 0x0409, 0x04B0, kStrings);

}  // namespace
]=])
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${target} PRIVATE ${out})
endfunction()

# Precompiled headers of the test suites: GoogleTest, GoogleMock and the
# standard library headers, compiled once and reused by every suite (the
# project's own libraries gain nothing measurable from them).
option(J82_PCH "Precompile the headers every test source includes" ON)
set(J82_PCH_HEADERS
    <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <functional> <map>
    <memory> <mutex> <optional> <set> <string> <string_view> <thread> <utility> <vector>)
