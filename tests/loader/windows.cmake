# Windows tests of the loader area, run under Wine.

# Test DLLs. The sample is linked far from where the loader will put it, so
# its relocations are always applied.
function(loader_test_dll name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
endfunction()

loader_test_dll(loader_helper dlls/helper.c dlls/helper.def)
loader_test_dll(loader_sample dlls/sample.c dlls/sample.def)
target_link_libraries(loader_sample PRIVATE loader_helper)
target_link_options(loader_sample PRIVATE -Wl,--image-base=0x7ff610000000)
loader_test_dll(loader_refuse dlls/refuse.c)

# DLLs with implicit thread-local data: compiled by clang, whose MinGW target
# emits native TLS, and linked by lld. GNU ld (2.40) turns the offsets into
# the TLS block (SECREL32) into base relocations as well, so a rebased image
# would add its load delta to them.
find_program(TARNWICK_CLANG NAMES clang clang-14 REQUIRED)
find_program(TARNWICK_LLD NAMES ld.lld ld.lld-14 REQUIRED)
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-libgcc-file-name OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(libgcc_dir "${libgcc}" DIRECTORY)
function(loader_thread_data_dll name)
  set(dll ${CMAKE_CURRENT_BINARY_DIR}/${name}.dll)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/dlls/thread_data.c)
  add_custom_command(
    OUTPUT ${dll}
    COMMAND ${TARNWICK_CLANG} --target=x86_64-w64-mingw32 -O2 -Wall -Werror ${ARGN}
            -fuse-ld=lld --ld-path=${TARNWICK_LLD} -shared -L${libgcc_dir} ${source} -o ${dll}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${name} DEPENDS ${dll})
endfunction()
loader_thread_data_dll(loader_thread_data)
loader_thread_data_dll(loader_thread_data_big -DTHREAD_DATA_BYTES=4096)

# Packed images for the tests (packed/ beside them): bytes made to reach every
# corner of the format, and test DLLs packed as the program's image is.
set(packed_dir ${CMAKE_CURRENT_BINARY_DIR}/packed)
set(packer ${PROJECT_SOURCE_DIR}/webview2/webviewloader/pack_image.py)
set(packed_fixtures one_byte one_chunk one_chunk_and_a_byte zeros noise words)
list(TRANSFORM packed_fixtures PREPEND ${packed_dir}/ OUTPUT_VARIABLE packed_fixture_files)
list(TRANSFORM packed_fixture_files APPEND .deflate)
add_custom_command(
  OUTPUT ${packed_fixture_files}
  COMMAND ${TARNWICK_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/packed_fixtures.py ${packed_dir}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packed_fixtures.py ${packer}
  COMMENT "Writing the packed-image fixtures"
  VERBATIM)
set(packed_dlls)
foreach(dll loader_sample loader_fake_memory)
  add_custom_command(
    OUTPUT ${packed_dir}/${dll}.deflate
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packed_dir}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${dll}> ${packed_dir}/${dll}.bin
    COMMAND ${TARNWICK_PYTHON} ${packer} --image ${packed_dir}/${dll}.bin --blob ${packed_dir}/${dll}.deflate --fixture
    DEPENDS ${dll} ${packer}
    COMMENT "Packing ${dll}.dll for the tests"
    VERBATIM)
  list(APPEND packed_dlls ${packed_dir}/${dll}.deflate)
endforeach()
add_custom_target(loader_packed_fixtures DEPENDS ${packed_fixture_files} ${packed_dlls})

enable_language(ASM)
tarnwick_gtest(loader_memory_tests
  SOURCES memory_module_test.cpp thread_data_test.cpp packed_image_test.cpp program_thread_data.S
  LIBS webviewloader)
target_include_directories(loader_memory_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/.. ${PROJECT_SOURCE_DIR})
add_dependencies(loader_memory_tests loader_sample loader_helper loader_refuse loader_thread_data
                 loader_thread_data_big loader_packed_fixtures)

# Stand-ins for WebView2Loader.dll, telling by their result which one ran.
loader_test_dll(loader_fake_disk dlls/fake_loader.c)
target_compile_definitions(loader_fake_disk PRIVATE FAKE_RESULT=0x1D15C)
loader_test_dll(loader_fake_memory dlls/fake_loader.c)
target_compile_definitions(loader_fake_memory PRIVATE FAKE_RESULT=0x2E3E0)

# What the signer check is shown (signed_fixtures.py): Microsoft's loader as
# it comes, unsigned, changed after signing and re-signed by a certificate of
# the build's own that names itself Microsoft Corporation; the stand-in
# unsigned and so re-signed.
set(signed_dir ${CMAKE_CURRENT_BINARY_DIR}/signed)
set(signed_fixtures microsoft microsoft_unsigned microsoft_changed microsoft_resigned fake_unsigned fake_resigned)
list(TRANSFORM signed_fixtures PREPEND ${signed_dir}/ OUTPUT_VARIABLE signed_fixture_files)
list(TRANSFORM signed_fixture_files APPEND .dll)
list(APPEND signed_fixture_files ${signed_dir}/test_signer.cer)
add_custom_command(
  OUTPUT ${signed_fixture_files}
  COMMAND ${TARNWICK_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/signed_fixtures.py ${TARNWICK_LOADER_IMAGE_FILE}
          $<TARGET_FILE:loader_fake_disk> ${signed_dir}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/signed_fixtures.py ${TARNWICK_LOADER_IMAGE_FILE} loader_fake_disk
  COMMENT "Signing the loader fixtures for the signer check"
  VERBATIM)
add_custom_target(loader_signed_fixtures DEPENDS ${signed_fixture_files})
set_property(GLOBAL PROPERTY TARNWICK_SIGNED_LOADER_FIXTURES_DIR ${signed_dir})

add_executable(loader_selection_probe selection_probe.cpp)
target_link_libraries(loader_selection_probe PRIVATE webviewloader ole32 tarnwick_warnings)
target_include_directories(loader_selection_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_options(loader_selection_probe PRIVATE -mconsole)

tarnwick_gtest(loader_selection_tests
  SOURCES selection_test.cpp ${PROJECT_SOURCE_DIR}/tests/support/child_process.cpp
  LIBS webviewloader crypt32 advapi32)
target_include_directories(loader_selection_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/.. ${PROJECT_SOURCE_DIR})
add_dependencies(loader_selection_tests loader_selection_probe loader_fake_disk loader_fake_memory
                 loader_helper loader_sample loader_thread_data_big simulated_webview2_runtime
                 loader_packed_fixtures loader_signed_fixtures)

# The benchmark: built with the tests, run by hand (not a ctest test).
add_executable(bench_loader bench_loader.cpp)
target_link_libraries(bench_loader PRIVATE webviewloader tarnwick_warnings)
target_link_options(bench_loader PRIVATE -mconsole)
target_include_directories(bench_loader PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/.. ${PROJECT_SOURCE_DIR})
# Its floor for the expansion: Microsoft's loader packed in LZNT1, as the
# program carried it before, for the system's own decompressor.
add_custom_command(
  OUTPUT ${packed_dir}/WebView2Loader.lznt1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${packed_dir}
  COMMAND ${TARNWICK_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/lznt1_pack.py ${TARNWICK_LOADER_IMAGE_FILE}
          ${packed_dir}/WebView2Loader.lznt1
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/lznt1_pack.py ${TARNWICK_LOADER_IMAGE_FILE}
  COMMENT "Packing the WebView2 loader image in LZNT1 for the loader benchmark"
  VERBATIM)
add_custom_target(bench_loader_lznt1 DEPENDS ${packed_dir}/WebView2Loader.lznt1)
add_dependencies(bench_loader bench_loader_lznt1)
