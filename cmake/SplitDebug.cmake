# cmake -DFILE=... -DDEBUG_DIR=... -DOBJCOPY=... -DSTRIP=... -P SplitDebug.cmake
#
# Moves the debug information of FILE (a linked program or library) into
# DEBUG_DIR/<name>.debug, strips FILE and leaves in it a debug link to that
# file; DEBUG_DIR/.build-id/xx/yyyy.debug names the same file by build id,
# where gdb looks when its debug-file-directory is DEBUG_DIR.
get_filename_component(name ${FILE} NAME)
set(debug ${DEBUG_DIR}/${name}.debug)
file(MAKE_DIRECTORY ${DEBUG_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${err}")
  endif()
endfunction()

run(${OBJCOPY} --only-keep-debug ${FILE} ${debug})
run(${STRIP} --strip-unneeded ${FILE})
run(${OBJCOPY} --add-gnu-debuglink=${debug} ${FILE})

# The build id: the GNU note's descriptor (after its 12-byte header and
# the 4-byte name "GNU\0").
set(note ${debug}.build-id)
execute_process(COMMAND ${OBJCOPY} -O binary --only-section=.note.gnu.build-id ${FILE} ${note}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0 AND EXISTS ${note})
  file(READ ${note} hex HEX)
  file(REMOVE ${note})
  string(LENGTH "${hex}" length)
  if(length GREATER 34)
    string(SUBSTRING "${hex}" 32 2 head)
    math(EXPR rest_length "${length} - 34")
    string(SUBSTRING "${hex}" 34 ${rest_length} rest)
    # Links left by earlier builds of the same file name an older build.
    file(GLOB old_links ${DEBUG_DIR}/.build-id/*/*.debug)
    foreach(link IN LISTS old_links)
      file(READ_SYMLINK ${link} target)
      if(target STREQUAL "../../${name}.debug")
        file(REMOVE ${link})
      endif()
    endforeach()
    file(MAKE_DIRECTORY ${DEBUG_DIR}/.build-id/${head})
    file(CREATE_LINK ../../${name}.debug ${DEBUG_DIR}/.build-id/${head}/${rest}.debug SYMBOLIC)
  endif()
endif()
