# The PE reader under libFuzzer. The seed corpus is generated into the build
# tree (built images, plus the loader image when the build has one), so the
# bounded run never writes into the repository.
tarnwick_fuzz_target(fuzz_pe_image SOURCES pe_image_fuzz.cpp LIBS webviewloader_pe)

add_executable(pe_seed_writer pe_seed_writer.cpp)
target_include_directories(pe_seed_writer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)

set(pe_corpus ${CMAKE_CURRENT_BINARY_DIR}/pe_corpus)
set(pe_seed_commands
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pe_corpus}
  COMMAND pe_seed_writer ${pe_corpus})
if(TARNWICK_LOADER_IMAGE_FILE)
  list(APPEND pe_seed_commands
    COMMAND ${CMAKE_COMMAND} -E copy ${TARNWICK_LOADER_IMAGE_FILE} ${pe_corpus}/webview2loader.dll)
endif()
add_custom_command(OUTPUT ${pe_corpus}/.seeded
  ${pe_seed_commands}
  COMMAND ${CMAKE_COMMAND} -E touch ${pe_corpus}/.seeded
  DEPENDS pe_seed_writer ${TARNWICK_LOADER_IMAGE_FILE}
  COMMENT "Writing the PE reader's seed corpus")
add_custom_target(pe_corpus ALL DEPENDS ${pe_corpus}/.seeded)

add_test(NAME fuzz_pe_image
         COMMAND fuzz_pe_image -max_total_time=60 -timeout=10 -rss_limit_mb=2048 ${pe_corpus})

# The inflate under libFuzzer, zlib its twin. Seeds: zlib's own streams
# (inflate_vectors.py), written into the build tree.
find_package(ZLIB REQUIRED)
tarnwick_fuzz_target(fuzz_inflate SOURCES inflate_fuzz.cpp LIBS webviewloader_pe ZLIB::ZLIB)
target_include_directories(fuzz_inflate PRIVATE ${PROJECT_SOURCE_DIR})
set(inflate_corpus ${CMAKE_CURRENT_BINARY_DIR}/inflate_corpus)
add_custom_command(OUTPUT ${inflate_corpus}/.seeded
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/inflate_vectors.py --corpus ${inflate_corpus}
  COMMAND ${CMAKE_COMMAND} -E touch ${inflate_corpus}/.seeded
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/inflate_vectors.py
  COMMENT "Writing the inflate's seed corpus")
add_custom_target(inflate_corpus ALL DEPENDS ${inflate_corpus}/.seeded)

add_test(NAME fuzz_inflate
         COMMAND fuzz_inflate -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -max_len=65536 ${inflate_corpus})
