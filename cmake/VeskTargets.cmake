# vesk_header_check(<name> <library> <headers...>)
# Compiles each header alone, in a source of its own, against <library>'s
# include paths and dependencies, so that every header brings what it needs.
# Part of the normal build (target header_check); the sanitizer build skips it.
if(NOT TARGET header_check)
  add_custom_target(header_check ALL)
endif()
function(vesk_header_check name library)
  if(VESK_SANITIZE)
    return()
  endif()
  set(check_sources)
  foreach(header IN LISTS ARGN)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${header})
    string(MAKE_C_IDENTIFIER ${relative} stem)
    set(check ${CMAKE_BINARY_DIR}/header_check/${name}/${stem}.cpp)
    file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${relative}\"\n#include \"${relative}\"\n")
    list(APPEND check_sources ${check})
  endforeach()
  add_library(${name}_header_check OBJECT EXCLUDE_FROM_ALL ${check_sources})
  target_link_libraries(${name}_header_check PRIVATE ${library})
  target_include_directories(${name}_header_check PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name}_header_check PROPERTIES AUTOMOC OFF)
  add_dependencies(header_check ${name}_header_check)
endfunction()

# vesk_precompiled_headers(<target> <kind> <headers...>)
# Precompiled headers shared by every target of a kind: the first target of
# the kind builds them, the later ones reuse them, so a build makes one per
# kind instead of one per target. (The per-module Qt macros that differ
# between targets do not appear in these headers.)
function(vesk_precompiled_headers target kind)
  get_property(owner GLOBAL PROPERTY VESK_PCH_OWNER_${kind})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY VESK_PCH_OWNER_${kind} ${target})
  endif()
endfunction()
set(VESK_COMMON_HEADERS
  <QString> <QStringList> <QList> <QHash> <QMap> <QVariant> <QDateTime> <memory> <vector> <functional>)

# vesk_library(<target> <folder> <deps...>)
# A static library of every .cpp in <folder> (not its subfolders). A folder with
# no sources yet is an INTERFACE library carrying the same dependencies.
function(vesk_library target folder)
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARGN})
    vesk_precompiled_headers(${target} library ${VESK_COMMON_HEADERS})
    vesk_header_check(${target} ${target} ${headers})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARGN})
  endif()
endfunction()

# vesk_tests(<target> <folder> [WIDGETS] <deps...>)
# One GoogleTest program of every .cpp in <folder>; none is made for an empty folder.
# WIDGETS runs it under a QApplication; model tests get a QCoreApplication.
function(vesk_tests target folder)
  cmake_parse_arguments(arg "WIDGETS" "" "" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(arg_WIDGETS)
    set(test_main vesk_test_main_widgets)
  else()
    set(test_main vesk_test_main_core)
  endif()
  add_executable(${target} ${sources})
  # Qt Test names each folder's build directory in a macro, which a shared
  # precompiled header must match: the test programs of the top folder share one.
  if(CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
    vesk_precompiled_headers(${target} test ${VESK_COMMON_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${arg_UNPARSED_ARGUMENTS} ${test_main} Qt6::Test GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    VESK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VESK_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  add_test(NAME ${target} COMMAND ${target})
  # The sanitizers slow the long window runs (every command of a document) a few times over.
  set(timeout 900)
  if(VESK_SANITIZE)
    set(timeout 2400)
  endif()
  set_tests_properties(${target} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    TIMEOUT ${timeout})
endfunction()
