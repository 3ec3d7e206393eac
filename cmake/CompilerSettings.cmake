add_library(tarnwick_build_settings INTERFACE)
target_include_directories(tarnwick_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)

add_library(tarnwick_warnings INTERFACE)
if(MSVC)
  target_compile_options(tarnwick_warnings INTERFACE /W4 /permissive- /utf-8)
  target_compile_definitions(tarnwick_warnings INTERFACE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
else()
  target_compile_options(tarnwick_warnings INTERFACE -Wall -Wextra -Wpedantic)
  if(TARNWICK_WINDOWS)
    target_compile_definitions(tarnwick_warnings INTERFACE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
  endif()
endif()

if(TARNWICK_SANITIZE AND NOT TARNWICK_WINDOWS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TARNWICK_WINDOWS AND NOT MSVC)
  # Ship one executable that needs no DLL beyond what Windows has.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The program is one download: drop every function and constant that nothing
  # reaches (the linker script keeps the TLS and CRT tables by name).
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-ffunction-sections> $<$<NOT:$<CONFIG:Debug>>:-fdata-sections>)
  add_link_options($<$<NOT:$<CONFIG:Debug>>:-Wl,--gc-sections>)
  # Nothing asks a type its name or casts down by it, and the type records of
  # every class with virtual functions cost about 12 KB of the download.
  # Exceptions keep the records of what they throw.
  add_compile_options($<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:-fno-rtti>)
endif()

if(TARNWICK_FUZZ)
  # Instrument every portable unit for coverage; the fuzz targets add the driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# What ships carries no symbol table and no debug sections (with static
# runtime libraries they are about half the file). Only the link output is
# stripped: symbols the link itself needs, such as the thread-data region's
# end, are resolved before. MSVC keeps its debug records in a .pdb already.
function(tarnwick_shipped_program target)
  if(TARNWICK_WINDOWS AND NOT MSVC)
    target_link_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-s>)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/shipped_demangle.cpp)
  endif()
endfunction()
