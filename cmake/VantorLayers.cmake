# The layered build. Every library of the engine is declared with one of these
# functions, which record its layer; vantor_layers_check() (run once every
# folder is added) fails the configuration when a library points up, when two
# libraries link each other (directly or through others), and when a pure
# library reaches SDL, GL or GLEW through any of its links.
#
#   vantor_pure_library(NAME SOURCES file... [DEPS lib...])
#       No SDL, GL or GLEW: neither linked nor included. DEPS: pure libraries
#       and plain third-party ones (FFTW, zziplib...).
#   vantor_platform_library(NAME SOURCES file... [DEPS lib...])
#       Window, GL state, textures, sound output, files, network.
#   vantor_types_library(NAME SOURCES file... [DEPS lib...])
#       Section types of a subsystem. Each type's file ends with its
#       descriptor (SECTION_TYPE, core/section.h); the build gathers them
#       (vantor_type_table_generate).
#   vantor_engine_library(NAME SOURCES file... [DEPS lib...])
#       Timeline, loader, control, start-up: the top.
#   vantor_studio_library(NAME SOURCES file... [DEPS lib...])
#       Vantor Studio, at the top beside the engine (the same rank: the cycle
#       check keeps the two apart). Not part of vantor_all: the engine's
#       programs and tests do not carry the studio's HTTP server.
#
# Layers from the bottom: pure 0, platform 1, types 2, engine 3. A library may
# link libraries of its own layer or below. Every declared library is also
# part of vantor_all, which the executables and tests link.

set(VANTOR_LAYER_RANK_pure 0)
set(VANTOR_LAYER_RANK_platform 1)
set(VANTOR_LAYER_RANK_types 2)
set(VANTOR_LAYER_RANK_engine 3)
set(VANTOR_LAYER_RANK_studio 3)

# Link items a pure library must never reach.
set(VANTOR_FORBIDDEN_IN_PURE
    "^PkgConfig::(SDL2|SDL2_IMAGE|SDL2_MIXER|SDL2_NET|GLEW|GLU)$"
    "^(OpenGL|GLEW|SDL2|SDL2_image|SDL2_mixer|SDL2_net)::"
    "(^|/|^-l)(lib)?(SDL2[A-Za-z0-9_]*|GL|GLU|GLEW|OpenGL)([.-]|$)")

if(NOT TARGET vantor_all)
  add_library(vantor_all INTERFACE)
endif()

function(_vantor_library layer)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  list(GET L_UNPARSED_ARGUMENTS 0 name)
  add_library(${name} STATIC ${L_SOURCES})
  # generated/: the section-type count and tables (vantor_type_table_generate).
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  if(L_DEPS)
    target_link_libraries(${name} PUBLIC ${L_DEPS})
  endif()
  set_target_properties(${name} PROPERTIES VANTOR_LAYER ${layer})
  set_property(GLOBAL APPEND PROPERTY VANTOR_LIBRARIES ${name})
  if(NOT layer STREQUAL "studio")
    target_link_libraries(vantor_all INTERFACE ${name})
  endif()
endfunction()

function(vantor_pure_library)
  _vantor_library(pure ${ARGN})
endfunction()
function(vantor_platform_library)
  _vantor_library(platform ${ARGN})
endfunction()
function(vantor_types_library)
  _vantor_library(types ${ARGN})
endfunction()
function(vantor_engine_library)
  _vantor_library(engine ${ARGN})
endfunction()
function(vantor_studio_library)
  _vantor_library(studio ${ARGN})
endfunction()

# The sources of library `lib`, as absolute paths, into `out`.
function(_vantor_sources lib out)
  get_target_property(dir ${lib} SOURCE_DIR)
  get_target_property(sources ${lib} SOURCES)
  set(paths)
  foreach(src ${sources})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${dir}/${src})
    endif()
    list(APPEND paths ${src})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# Every link item `item` reaches, itself included, into `out`.
function(_vantor_link_closure item out)
  set(seen)
  set(todo ${item})
  while(todo)
    list(POP_FRONT todo cur)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" cur "${cur}")
    if(cur MATCHES "^\\$<" OR cur STREQUAL "")
      continue()
    endif()
    if(cur IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${cur})
    if(TARGET ${cur})
      get_target_property(aliased ${cur} ALIASED_TARGET)
      if(aliased)
        list(APPEND todo ${aliased})
      endif()
      get_target_property(type ${cur} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${cur} LINK_LIBRARIES)
        if(links)
          list(APPEND todo ${links})
        endif()
      endif()
      get_target_property(ilinks ${cur} INTERFACE_LINK_LIBRARIES)
      if(ilinks)
        list(APPEND todo ${ilinks})
      endif()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configuration for every library that points up, that links a
# library linking it back (directly or through others), or, being pure,
# reaches SDL, GL or GLEW. Also writes the pure libraries and their sources to
# `manifest` for the include check (tests/layering).
function(vantor_layers_check manifest)
  get_property(libs GLOBAL PROPERTY VANTOR_LIBRARIES)
  set(errors)
  set(lines)
  foreach(lib ${libs})
    get_target_property(layer ${lib} VANTOR_LAYER)
    set(rank ${VANTOR_LAYER_RANK_${layer}})
    _vantor_link_closure(${lib} closure)
    foreach(dep ${closure})
      if(dep STREQUAL lib)
        continue()
      endif()
      if(TARGET ${dep})
        get_target_property(dep_layer ${dep} VANTOR_LAYER)
        if(dep_layer AND VANTOR_LAYER_RANK_${dep_layer} GREATER rank)
          list(APPEND errors "${layer} library ${lib} links ${dep_layer} library ${dep}")
        endif()
      endif()
      if(layer STREQUAL "pure")
        foreach(pattern ${VANTOR_FORBIDDEN_IN_PURE})
          if(dep MATCHES "${pattern}")
            list(APPEND errors "pure library ${lib} links ${dep}")
            break()
          endif()
        endforeach()
      endif()
    endforeach()
    if(layer STREQUAL "pure")
      _vantor_sources(${lib} sources)
      foreach(src ${sources})
        list(APPEND lines "${lib} ${src}")
      endforeach()
    endif()
  endforeach()
  # Cycles: a library that reaches itself through its links, whatever the
  # layers (two engine libraries calling each other pass the ranks).
  foreach(lib ${libs})
    get_target_property(direct ${lib} LINK_LIBRARIES)
    if(NOT direct)
      continue()
    endif()
    foreach(dep ${direct})
      if(NOT TARGET ${dep} OR dep STREQUAL lib)
        continue()
      endif()
      get_target_property(dep_layer ${dep} VANTOR_LAYER)
      if(NOT dep_layer)
        continue()
      endif()
      _vantor_link_closure(${dep} reach)
      if(lib IN_LIST reach)
        list(APPEND errors "libraries link each other: ${lib} -> ${dep} -> ${lib}")
      endif()
    endforeach()
  endforeach()
  if(manifest)
    string(REPLACE ";" "\n" text "${lines}")
    file(WRITE ${manifest} "${text}\n")
  endif()
  if(errors)
    list(REMOVE_DUPLICATES errors)
    string(REPLACE ";" "\n  " text "${errors}")
    message(FATAL_ERROR "Layering broken:\n  ${text}")
  endif()
endfunction()

# Writes `file` with `content` unless it already holds it (a rewrite would
# rebuild everything that depends on it at every configuration).
function(_vantor_write_if_changed file content)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${file} "${content}")
endfunction()

# The section-type table from the descriptors (SECTION_TYPE, core/section.h)
# in the sources of every types library. Writes into generated/:
#   core/section_type_count.h  SECTION_TYPE_COUNT, for every user of the table
#   section_type_names.cpp     the names and shapes by index, added to `base`
#                              (the pure base: tools that load nothing read it)
#   engine_type_lists.cpp      ENGINE_SECTION_TYPES, the descriptors by index,
#                              added to `engine`, which links every types library
#   types_built.txt            the names, one a line, for the tests
# The indices must run from 0 without gaps or repeats. Editing a types source
# runs the configuration again, so the tables follow the descriptors.
function(vantor_type_table_generate base engine)
  set(out ${CMAKE_BINARY_DIR}/generated)
  get_property(libs GLOBAL PROPERTY VANTOR_LIBRARIES)
  set(type_libs)
  set(indices)
  foreach(lib ${libs})
    get_target_property(layer ${lib} VANTOR_LAYER)
    if(NOT layer STREQUAL "types")
      continue()
    endif()
    list(APPEND type_libs ${lib})
    _vantor_sources(${lib} sources)
    foreach(src ${sources})
      if(NOT src MATCHES "\\.cpp$")
        continue()
      endif()
      set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
      file(READ ${src} text)
      string(REGEX MATCHALL "SECTION_TYPE\\([0-9]+, *[A-Za-z_][A-Za-z0-9_]*,[^;]*SECTION_SHAPE\\([^;]*\\)\\)" found "${text}")
      foreach(d ${found})
        string(REGEX MATCH "^SECTION_TYPE\\(([0-9]+), *([A-Za-z_][A-Za-z0-9_]*),[^;]*SECTION_SHAPE\\(([^;]*)\\)\\)$" m "${d}")
        set(index ${CMAKE_MATCH_1})
        if(DEFINED _type_name_${index})
          message(FATAL_ERROR "section types ${_type_name_${index}} and ${CMAKE_MATCH_2} both take index ${index} (${src})")
        endif()
        set(_type_name_${index} ${CMAKE_MATCH_2})
        set(_type_shape_${index} "${CMAKE_MATCH_3}")
        list(APPEND indices ${index})
      endforeach()
    endforeach()
  endforeach()
  list(LENGTH indices count)
  if(count EQUAL 0)
    message(FATAL_ERROR "no section type descriptor found")
  endif()
  set(names "")
  set(shapes "")
  set(decls "")
  set(refs "")
  set(built "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    if(NOT DEFINED _type_name_${i})
      message(FATAL_ERROR "no section type takes index ${i} (indices run from 0 to ${last})")
    endif()
    set(n ${_type_name_${i}})
    string(APPEND names "    \"${n}\",\n")
    string(APPEND shapes "    SECTION_SHAPE(${_type_shape_${i}}),\n")
    string(APPEND decls "extern const SectionType section_type_${n};\n")
    string(APPEND refs "    &section_type_${n},\n")
    string(APPEND built "${n}\n")
  endforeach()
  set(note "// Generated by CMake (vantor_type_table_generate) from the section types'\n// descriptors: edit those, not this file.\n")
  _vantor_write_if_changed(${out}/core/section_type_count.h
    "${note}#pragma once\n\nconstexpr int SECTION_TYPE_COUNT = ${count};\n")
  _vantor_write_if_changed(${out}/section_type_names.cpp
    "${note}#include \"core/section.h\"\n\nconst char* const SECTION_TYPE_NAMES[SECTION_TYPE_COUNT] = {\n${names}};\n\nconst SectionShape SECTION_TYPE_SHAPES[SECTION_TYPE_COUNT] = {\n${shapes}};\n")
  _vantor_write_if_changed(${out}/engine_type_lists.cpp
    "${note}#include \"engine/engine.h\"\n\n${decls}\nconst SectionType* const ENGINE_SECTION_TYPES[SECTION_TYPE_COUNT] = {\n${refs}};\n")
  _vantor_write_if_changed(${out}/types_built.txt "${built}")
  target_sources(${base} PRIVATE ${out}/section_type_names.cpp)
  target_sources(${engine} PRIVATE ${out}/engine_type_lists.cpp)
  target_link_libraries(${engine} PUBLIC ${type_libs})
endfunction()
