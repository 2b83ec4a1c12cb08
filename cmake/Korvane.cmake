# Shared build helpers.

# One precompiled header of Qt for every Qt-using static library and test:
# each Widgets source otherwise spends seconds parsing the same headers.
add_library(kv_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_dummy.cpp)
target_link_libraries(kv_pch PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
target_precompile_headers(kv_pch PUBLIC
  <QtCore/QtCore>
  <QtGui/QtGui>
  <QtWidgets/QtWidgets>
  <vector>
  <string>
  <memory>
  <functional>)

# kv_add_module(name DIR dir [DEPS ...]): a static library of every .cpp in
# the folder, with the shared precompiled header.
function(kv_add_module name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets ${ARG_DEPS})
  target_precompile_headers(${name} REUSE_FROM kv_pch)
endfunction()

# What the test, fuzz-replay and benchmark programs compile with. Nobody
# steps through them in a debugger: the release build gives them no debug
# information (and its linker drops the libraries'), the sanitizer build
# line tables only, enough for the sanitizers' reports to name file and
# line. The release build's tests run at -O1: the code under test keeps
# the libraries' -O2, and the test code itself compiles in half the time.
if(KV_SANITIZE)
  set(KV_TEST_COMPILE_OPTIONS -g1)
  set(KV_TEST_LINK_OPTIONS)
else()
  set(KV_TEST_COMPILE_OPTIONS -g0 $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  set(KV_TEST_LINK_OPTIONS -Wl,--strip-debug)
endif()

# kv_split_debug(target): the program folder is what a user copies, so the
# program and its libraries lose their debug information there. It is kept
# beside the build in build/<kind>/debug/: <name>.debug, found by the
# debug link in the stripped file and by its build id, so that
#   gdb -iex "set debug-file-directory build/release/debug" build/release/Korvane/korvane
# shows the sources of the program and of both libraries.
set(KV_DEBUG_DIR ${CMAKE_BINARY_DIR}/debug)
function(kv_split_debug target)
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -DDEBUG_DIR=${KV_DEBUG_DIR}
            -DOBJCOPY=${CMAKE_OBJCOPY} -DSTRIP=${CMAKE_STRIP}
            -P ${PROJECT_SOURCE_DIR}/cmake/SplitDebug.cmake
    VERBATIM)
endfunction()
