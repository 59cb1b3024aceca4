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
#   vantor_types_library(NAME SOURCES file... [DEPS lib...] [TYPES function...])
#       Section types of a subsystem. Each TYPES function returns the
#       subsystem's SectionTypeList; the engine's table is assembled from them.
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
  cmake_parse_arguments(L "" "" "SOURCES;DEPS;TYPES" ${ARGN})
  list(GET L_UNPARSED_ARGUMENTS 0 name)
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  if(L_DEPS)
    target_link_libraries(${name} PUBLIC ${L_DEPS})
  endif()
  set_target_properties(${name} PROPERTIES VANTOR_LAYER ${layer})
  set_property(GLOBAL APPEND PROPERTY VANTOR_LIBRARIES ${name})
  if(NOT layer STREQUAL "studio")
    target_link_libraries(vantor_all INTERFACE ${name})
  endif()
  if(L_TYPES)
    set_property(GLOBAL APPEND PROPERTY VANTOR_TYPE_LISTS ${L_TYPES})
    set_property(GLOBAL APPEND PROPERTY VANTOR_TYPE_LIBRARIES ${name})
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
      get_target_property(dir ${lib} SOURCE_DIR)
      get_target_property(sources ${lib} SOURCES)
      foreach(src ${sources})
        if(NOT IS_ABSOLUTE ${src})
          set(src ${dir}/${src})
        endif()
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

# Writes the engine's assembly of the section-type lists, from every
# vantor_types_library's TYPES, into `file`, and links the type libraries
# into `engine`.
function(vantor_type_lists_generate engine file)
  get_property(lists GLOBAL PROPERTY VANTOR_TYPE_LISTS)
  get_property(type_libs GLOBAL PROPERTY VANTOR_TYPE_LIBRARIES)
  list(SORT lists)
  set(decls "")
  set(calls "")
  foreach(fn ${lists})
    string(APPEND decls "SectionTypeList ${fn}();\n")
    string(APPEND calls "        ${fn}(),\n")
  endforeach()
  list(LENGTH lists count)
  file(CONFIGURE OUTPUT ${file} CONTENT "// Generated by CMake (vantor_type_lists_generate): the section-type lists
// of every vantor_types_library in this build.
#include \"core/section.h\"

${decls}
int engine_type_lists(SectionTypeList* out, int max) {
    const SectionTypeList lists[] = {
${calls}    };
    int n = 0;
    for (const SectionTypeList& l : lists) {
        if (n < max) out[n++] = l;
    }
    return n;
}
" @ONLY)
  target_sources(${engine} PRIVATE ${file})
  target_link_libraries(${engine} PUBLIC ${type_libs})
endfunction()
