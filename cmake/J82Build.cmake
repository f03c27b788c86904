# Shared build helpers of the J82 project.

function(j82_apply_sanitizers)
  if(J82_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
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
  target_sources(${target} PRIVATE ${out})
endfunction()
