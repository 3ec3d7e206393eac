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

tarnwick_gtest(loader_memory_tests
  SOURCES memory_module_test.cpp
  LIBS webviewloader)
target_include_directories(loader_memory_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/.. ${PROJECT_SOURCE_DIR})
add_dependencies(loader_memory_tests loader_sample loader_helper loader_refuse)
