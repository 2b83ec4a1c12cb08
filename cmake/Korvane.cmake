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
