# Microsoft's Microsoft.Web.WebView2 package, restored with the .NET SDK's own
# NuGet client into the build tree. Two things are used from it, in place:
# WebView2.h, which the embedding compiles against, and the x64
# WebView2Loader.dll that the program carries, checked against the pinned
# SHA-256, packed and turned into constant data.
#
# Offline and Windows builds can name an unpacked copy of the package instead:
#   -DTARNWICK_WEBVIEW2_PACKAGE_DIR=/path/to/microsoft.web.webview2/<version>
# and, optionally, another copy of the loader image:
#   -DTARNWICK_WEBVIEW2_LOADER_DLL=/path/to/WebView2Loader.dll
# It must be the same file (same SHA-256).

set(TARNWICK_WEBVIEW2_PACKAGE_VERSION "1.0.4314.35")
set(TARNWICK_WEBVIEW2_LOADER_SHA256
    "d3fce90bdeecb08596e377dea6a316354dd8949e32ff09b89d51be00c14e21b6")
set(TARNWICK_WEBVIEW2_LOADER_DLL "" CACHE FILEPATH
    "x64 WebView2Loader.dll to embed instead of restoring Microsoft.Web.WebView2 ${TARNWICK_WEBVIEW2_PACKAGE_VERSION} (must match the pinned SHA-256)")

set(loader_dir ${CMAKE_BINARY_DIR}/webview2-loader)
set(loader_file ${loader_dir}/WebView2Loader.dll)
file(MAKE_DIRECTORY ${loader_dir})

function(tarnwick_check_loader_file path origin)
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "WebView2 loader image: ${origin} \"${path}\" does not exist")
  endif()
  file(SHA256 "${path}" actual)
  if(NOT actual STREQUAL TARNWICK_WEBVIEW2_LOADER_SHA256)
    message(FATAL_ERROR
      "WebView2 loader image: ${origin} \"${path}\" has SHA-256 ${actual}, "
      "expected ${TARNWICK_WEBVIEW2_LOADER_SHA256} (build/native/x64/WebView2Loader.dll of "
      "Microsoft.Web.WebView2 ${TARNWICK_WEBVIEW2_PACKAGE_VERSION})")
  endif()
endfunction()

set(TARNWICK_WEBVIEW2_PACKAGE_DIR "" CACHE PATH
    "An unpacked Microsoft.Web.WebView2 ${TARNWICK_WEBVIEW2_PACKAGE_VERSION} package to build from instead of restoring it (its build/native/include gives WebView2.h)")

# The package gives both the loader image and WebView2.h: the restore runs
# whenever either is missing from the build tree.
if(TARNWICK_WEBVIEW2_PACKAGE_DIR)
  set(package_root ${TARNWICK_WEBVIEW2_PACKAGE_DIR})
else()
  set(restore_dir ${CMAKE_BINARY_DIR}/webview2-package)
  set(package_root ${restore_dir}/packages/microsoft.web.webview2/${TARNWICK_WEBVIEW2_PACKAGE_VERSION})
  if(NOT EXISTS ${package_root}/build/native/include/WebView2.h
     OR NOT EXISTS ${package_root}/build/native/x64/WebView2Loader.dll)
    find_program(TARNWICK_DOTNET dotnet)
    if(NOT TARNWICK_DOTNET)
      message(FATAL_ERROR
        "WebView2 package: the .NET SDK (dotnet) is needed to restore Microsoft.Web.WebView2 "
        "${TARNWICK_WEBVIEW2_PACKAGE_VERSION}; install it, or set TARNWICK_WEBVIEW2_PACKAGE_DIR to an "
        "unpacked copy of the package")
    endif()
    # A restore-only project, aimed at the installed SDK's own framework so that
    # no other targeting pack is needed. Packages and the HTTP cache stay in the
    # build tree.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
                            ${TARNWICK_DOTNET} --version
                    OUTPUT_VARIABLE sdk_version RESULT_VARIABLE version_result OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT version_result EQUAL 0 OR NOT sdk_version MATCHES "^([0-9]+)\\.")
      message(FATAL_ERROR "WebView2 package: \"dotnet --version\" gave \"${sdk_version}\"; is the .NET SDK installed?")
    endif()
    set(target_framework "net${CMAKE_MATCH_1}.0")
    file(MAKE_DIRECTORY ${restore_dir})
    file(WRITE ${restore_dir}/LoaderImageRestore.csproj
"<Project Sdk=\"Microsoft.NET.Sdk\">
  <PropertyGroup>
    <TargetFramework>${target_framework}</TargetFramework>
    <ImportDirectoryBuildProps>false</ImportDirectoryBuildProps>
    <ImportDirectoryBuildTargets>false</ImportDirectoryBuildTargets>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include=\"Microsoft.Web.WebView2\" Version=\"[${TARNWICK_WEBVIEW2_PACKAGE_VERSION}]\" />
  </ItemGroup>
</Project>
")
    message(STATUS "Restoring Microsoft.Web.WebView2 ${TARNWICK_WEBVIEW2_PACKAGE_VERSION} with dotnet")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env
              DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
              NUGET_PACKAGES=${restore_dir}/packages NUGET_HTTP_CACHE_PATH=${restore_dir}/http-cache
              ${TARNWICK_DOTNET} restore LoaderImageRestore.csproj --packages ${restore_dir}/packages
      WORKING_DIRECTORY ${restore_dir}
      RESULT_VARIABLE restore_result
      OUTPUT_VARIABLE restore_output
      ERROR_VARIABLE restore_output)
    if(NOT restore_result EQUAL 0 OR NOT EXISTS ${package_root}/build/native/include/WebView2.h)
      message(FATAL_ERROR
        "WebView2 package: restoring Microsoft.Web.WebView2 ${TARNWICK_WEBVIEW2_PACKAGE_VERSION} failed "
        "(dotnet restore exited with ${restore_result}):\n${restore_output}\n"
        "Set TARNWICK_WEBVIEW2_PACKAGE_DIR to an unpacked copy of the package to build offline.")
    endif()
  endif()
endif()

set(TARNWICK_WEBVIEW2_INCLUDE_DIR ${package_root}/build/native/include CACHE INTERNAL
    "The folder of the package's WebView2.h")
if(NOT EXISTS ${TARNWICK_WEBVIEW2_INCLUDE_DIR}/WebView2.h)
  message(FATAL_ERROR "WebView2 package: no WebView2.h in \"${TARNWICK_WEBVIEW2_INCLUDE_DIR}\"")
endif()

if(TARNWICK_WEBVIEW2_LOADER_DLL)
  tarnwick_check_loader_file("${TARNWICK_WEBVIEW2_LOADER_DLL}" "TARNWICK_WEBVIEW2_LOADER_DLL")
  file(COPY_FILE "${TARNWICK_WEBVIEW2_LOADER_DLL}" "${loader_file}" ONLY_IF_DIFFERENT)
else()
  set(packaged ${package_root}/build/native/x64/WebView2Loader.dll)
  tarnwick_check_loader_file("${packaged}" "the package's file")
  file(COPY_FILE ${packaged} ${loader_file} ONLY_IF_DIFFERENT)
endif()
tarnwick_check_loader_file("${loader_file}" "the build tree's copy")
set(TARNWICK_LOADER_IMAGE_FILE ${loader_file} CACHE INTERNAL "The checked loader image in the build tree")

# The packed image (pack_image.py) and the program that packs it: the host's
# Python 3, standard library only.
set(TARNWICK_LOADER_IMAGE_BLOB ${loader_dir}/WebView2Loader.deflate CACHE INTERNAL
    "The packed loader image the program carries")
find_program(TARNWICK_PYTHON NAMES python3 python HINTS /usr/bin REQUIRED)
