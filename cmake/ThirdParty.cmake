# nlohmann/json is header-only. The cross build must not see the build machine's
# /usr/include, so its headers are copied into the build tree and only that copy
# is put on the include path.
set(TARNWICK_NLOHMANN_JSON_DIR "" CACHE PATH
    "Folder that holds nlohmann/json.hpp (default: the system's copy)")
if(NOT TARNWICK_NLOHMANN_JSON_DIR)
  find_path(TARNWICK_NLOHMANN_JSON_FOUND nlohmann/json.hpp
            PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  if(NOT TARNWICK_NLOHMANN_JSON_FOUND)
    message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev or set TARNWICK_NLOHMANN_JSON_DIR")
  endif()
  set(TARNWICK_NLOHMANN_JSON_DIR ${TARNWICK_NLOHMANN_JSON_FOUND})
endif()
file(COPY ${TARNWICK_NLOHMANN_JSON_DIR}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/third_party/include)
add_library(tarnwick_json INTERFACE)
target_include_directories(tarnwick_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/third_party/include)

# GoogleTest from source (Debian ships it in /usr/src/googletest), built with the
# same compiler and flags as the tests, so it serves the cross build too.
if(TARNWICK_BUILD_TESTS AND NOT TARNWICK_FUZZ)
  set(TARNWICK_GOOGLETEST_DIR "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
  if(NOT EXISTS ${TARNWICK_GOOGLETEST_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${TARNWICK_GOOGLETEST_DIR}: install googletest or set TARNWICK_GOOGLETEST_DIR")
  endif()
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${TARNWICK_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
