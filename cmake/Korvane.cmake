# Shared build helpers.

# One precompiled header of Qt for every Qt-using static library and test:
# each Widgets source otherwise spends seconds parsing the same headers.
# The tests' header (tests/CMakeLists.txt) adds the test framework's.
set(KV_PCH_HEADERS
  <QtCore/QtCore>
  <QtGui/QtGui>
  <QtWidgets/QtWidgets>
  <vector>
  <string>
  <memory>
  <functional>)
add_library(kv_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_dummy.cpp)
target_link_libraries(kv_pch PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
set_target_properties(kv_pch PROPERTIES AUTOMOC OFF)
target_precompile_headers(kv_pch PUBLIC ${KV_PCH_HEADERS})

# gcc reads the files of a unity batch as included ones and would warn of
# their anonymous namespaces.
set(KV_UNITY_COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)

# A library's files compile together in batches of eight (a unity build):
# a compiler run per batch instead of per file, so the precompiled header,
# the Qt templates and their debug information are processed once a batch.
# A name in a file's anonymous namespace, or a static one, must therefore
# differ from those of the folder's other files, unless the file is listed
# here: these compile on their own, outside the batches. Each defines a
# file-local helper or global under a name another file of its folder
# uses too (GioApps.cpp undefines Qt's keywords for the GIO headers).
set(KV_COMPILED_ALONE
  app/Korvane2_edit.cpp app/NetSearchPort.cpp
  customize/frmCust_edit.cpp customize/frmCust_options.cpp customize/frmCust_panel.cpp
  dialogs/frmURL.cpp
  menus/frmQMenu_items.cpp
  platform/GioApps.cpp platform/Registry.cpp platform/UiServices.cpp platform/X11Windows.cpp
  toolbar/frmMinimize_drag.cpp toolbar/frmMinimize_popup.cpp)

# kv_add_module(name DIR dir [EXCLUDE file...] [DEPS ...]): a static library
# of every .cpp in the folder but those excluded (names relative to it), with
# the shared precompiled header, built in unity batches;
# kv_add_module(name SOURCES file... [DEPS ...]): the same of the files named.
function(kv_add_module name)
  cmake_parse_arguments(ARG "" "DIR" "EXCLUDE;SOURCES;DEPS" ${ARGN})
  if(ARG_DIR)
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
    foreach(excluded IN LISTS ARG_EXCLUDE)
      list(REMOVE_ITEM sources ${ARG_DIR}/${excluded})
    endforeach()
  else()
    set(sources ${ARG_SOURCES})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets ${ARG_DEPS})
  target_precompile_headers(${name} REUSE_FROM kv_pch)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(${name} PRIVATE ${KV_UNITY_COMPILE_OPTIONS})
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    if(relative IN_LIST KV_COMPILED_ALONE)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# What the test and fuzz-replay programs compile with. Nobody steps
# through them in a debugger: the release build gives them no debug
# information (and its linker drops the libraries'), the sanitizer build
# line tables only, enough for the sanitizers' reports to name file and
# line. The test code itself is not optimised (-O0), which compiles
# fastest; the code under test keeps the libraries' -O2.
if(KV_SANITIZE)
  set(KV_TEST_COMPILE_OPTIONS -g1)
  set(KV_TEST_LINK_OPTIONS)
else()
  set(KV_TEST_COMPILE_OPTIONS -g0 -O0)
  set(KV_TEST_LINK_OPTIONS -Wl,--strip-debug)
endif()

# kv_split_debug(target): the program folder is what a user copies, so the
# program and its libraries lose their debug information there. It is kept
# beside the build in build/<kind>/debug/: <name>.debug, found by the
# debug link in the stripped file and by its build id, so that
#   gdb -iex "set debug-file-directory build/release/debug" build/release/Korvane/korvane
# shows the sources of the program and of both libraries. The sanitizer
# and libFuzzer builds keep theirs in place, for their reports.
set(KV_DEBUG_DIR ${CMAKE_BINARY_DIR}/debug)
function(kv_split_debug target)
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP OR KV_SANITIZE OR KV_FUZZ)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -DDEBUG_DIR=${KV_DEBUG_DIR}
            -DOBJCOPY=${CMAKE_OBJCOPY} -DSTRIP=${CMAKE_STRIP}
            -P ${PROJECT_SOURCE_DIR}/cmake/SplitDebug.cmake
    VERBATIM)
endfunction()
