# The program's thread-local region for images mapped from memory.
#
# Code with implicit thread-local data (a DLL's .tls template) reaches its
# block as gs:[0x58][index] + offset, the offset counted from the start of
# its own template. The system hands out indexes only to modules it loads
# itself, so an image mapped from memory has none of its own. What it can be
# given is the program's own index, whose block starts with the program's
# template: if the first bytes of that template belong to no data of the
# program, the image can own them on every thread.
#
# mingw-w64's TLS support object (tlssup.o in libmingw32.a) opens the
# program's template with an 8-byte .tls contribution that only marks the
# start (_tls_start, which the TLS directory points at) and holds no data. The
# build links a copy of that object whose .tls contribution is grown to the
# reserved size, with a symbol at its end, so the program's template starts
# with that many bytes that nothing of the program reads or writes. The
# program's own thread-local data, if any, follows them. The loader checks
# the layout at run time (thread_data.cpp) before it lends the region.

set(TARNWICK_IMAGE_THREAD_DATA_BYTES 256 CACHE STRING
    "Bytes at the start of the program's thread-local template reserved for images mapped from memory")

function(tarnwick_image_thread_data_object out_var)
  if(NOT TARNWICK_IMAGE_THREAD_DATA_BYTES MATCHES "^[0-9]+$" OR TARNWICK_IMAGE_THREAD_DATA_BYTES LESS 8
     OR NOT TARNWICK_IMAGE_THREAD_DATA_BYTES LESS_EQUAL 65536)
    message(FATAL_ERROR "TARNWICK_IMAGE_THREAD_DATA_BYTES must be a number from 8 to 65536")
  endif()
  math(EXPR rounded "(${TARNWICK_IMAGE_THREAD_DATA_BYTES} + 15) / 16 * 16")
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libmingw32.a
                  OUTPUT_VARIABLE runtime_library OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${runtime_library}")
    message(FATAL_ERROR "image thread data: the compiler names no libmingw32.a (\"${runtime_library}\")")
  endif()
  get_filename_component(prefix_dir ${CMAKE_C_COMPILER} DIRECTORY)
  find_program(TARNWICK_MINGW_AR NAMES x86_64-w64-mingw32-ar HINTS ${prefix_dir})
  find_program(TARNWICK_MINGW_OBJCOPY NAMES x86_64-w64-mingw32-objcopy HINTS ${prefix_dir})
  if(NOT TARNWICK_MINGW_AR OR NOT TARNWICK_MINGW_OBJCOPY)
    message(FATAL_ERROR "image thread data: x86_64-w64-mingw32-ar and -objcopy are needed (binutils-mingw-w64-x86-64)")
  endif()
  execute_process(COMMAND ${TARNWICK_MINGW_AR} t ${runtime_library} OUTPUT_VARIABLE members)
  string(REGEX MATCH "[^\n]*tlssup\\.o" member "${members}")
  if(NOT member)
    message(FATAL_ERROR "image thread data: ${runtime_library} holds no tlssup.o")
  endif()

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/image_thread_data)
  set(object ${dir}/image_thread_data_tlssup.obj)
  set(zeros ${dir}/region-${rounded}.bin)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${object} ${dir}/${member}
    COMMAND ${CMAKE_COMMAND} -E chdir ${dir} ${TARNWICK_MINGW_AR} x ${runtime_library} ${member}
    COMMAND dd if=/dev/zero of=${zeros} bs=${rounded} count=1 status=none
    COMMAND ${TARNWICK_MINGW_OBJCOPY} --update-section .tls=${zeros}
            --add-symbol tarnwick_image_thread_data_end=.tls:${rounded},global
            ${dir}/${member} ${object}
    DEPENDS ${runtime_library}
    COMMENT "Reserving ${rounded} bytes of the program's thread-local template for images mapped from memory"
    VERBATIM)
  set(${out_var} ${object} PARENT_SCOPE)
endfunction()
