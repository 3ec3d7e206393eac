# The loader image the program carries: Microsoft's x64 WebView2Loader.dll from
# the Microsoft.Web.WebView2 package, restored with the .NET SDK's own NuGet
# client into the build tree, checked against the pinned SHA-256 and turned
# into constant data. Nothing else from the package is used.
#
# Offline and Windows builds can name a copy of the file instead:
#   -DTARNWICK_WEBVIEW2_LOADER_DLL=/path/to/WebView2Loader.dll
# It must be the same file (same SHA-256).

set(TARNWICK_WEBVIEW2_PACKAGE_VERSION "1.0.2903.40")
set(TARNWICK_WEBVIEW2_LOADER_SHA256
    "462b36fd1be6ca9f7563466a89e57c41ef4a4def3e0a84fa885d203aea4a3aaf")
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

if(TARNWICK_WEBVIEW2_LOADER_DLL)
  tarnwick_check_loader_file("${TARNWICK_WEBVIEW2_LOADER_DLL}" "TARNWICK_WEBVIEW2_LOADER_DLL")
  file(COPY_FILE "${TARNWICK_WEBVIEW2_LOADER_DLL}" "${loader_file}" ONLY_IF_DIFFERENT)
else()
  set(have_loader OFF)
  if(EXISTS "${loader_file}")
    file(SHA256 "${loader_file}" existing)
    if(existing STREQUAL TARNWICK_WEBVIEW2_LOADER_SHA256)
      set(have_loader ON)
    endif()
  endif()
  if(NOT have_loader)
    find_program(TARNWICK_DOTNET dotnet)
    if(NOT TARNWICK_DOTNET)
      message(FATAL_ERROR
        "WebView2 loader image: the .NET SDK (dotnet) is needed to restore Microsoft.Web.WebView2 "
        "${TARNWICK_WEBVIEW2_PACKAGE_VERSION}; install it, or set TARNWICK_WEBVIEW2_LOADER_DLL to a "
        "copy of its build/native/x64/WebView2Loader.dll")
    endif()
    # A restore-only project, aimed at the installed SDK's own framework so that
    # no other targeting pack is needed. Packages and the HTTP cache stay in the
    # build tree.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
                            ${TARNWICK_DOTNET} --version
                    OUTPUT_VARIABLE sdk_version RESULT_VARIABLE version_result OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT version_result EQUAL 0 OR NOT sdk_version MATCHES "^([0-9]+)\\.")
      message(FATAL_ERROR "WebView2 loader image: \"dotnet --version\" gave \"${sdk_version}\"; is the .NET SDK installed?")
    endif()
    set(target_framework "net${CMAKE_MATCH_1}.0")
    set(restore_dir ${CMAKE_BINARY_DIR}/webview2-package)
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
    set(restored ${restore_dir}/packages/microsoft.web.webview2/${TARNWICK_WEBVIEW2_PACKAGE_VERSION}/build/native/x64/WebView2Loader.dll)
    if(NOT restore_result EQUAL 0 OR NOT EXISTS ${restored})
      message(FATAL_ERROR
        "WebView2 loader image: restoring Microsoft.Web.WebView2 ${TARNWICK_WEBVIEW2_PACKAGE_VERSION} failed "
        "(dotnet restore exited with ${restore_result}):\n${restore_output}\n"
        "Set TARNWICK_WEBVIEW2_LOADER_DLL to a copy of the package's build/native/x64/WebView2Loader.dll to build offline.")
    endif()
    tarnwick_check_loader_file("${restored}" "the restored package's file")
    file(COPY_FILE ${restored} ${loader_file})
  endif()
endif()
tarnwick_check_loader_file("${loader_file}" "the build tree's copy")
set(TARNWICK_LOADER_IMAGE_FILE ${loader_file} CACHE INTERNAL "The checked loader image in the build tree")

# The whole file as a constant byte array, written only when it changes.
function(tarnwick_write_loader_image_source source)
  set(stamp ${source}.sha256)
  if(EXISTS ${source} AND EXISTS ${stamp})
    file(READ ${stamp} done)
    if(done STREQUAL TARNWICK_WEBVIEW2_LOADER_SHA256)
      return()
    endif()
  endif()
  file(READ ${TARNWICK_LOADER_IMAGE_FILE} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(WRITE ${source}
"// Generated by the build from WebView2Loader.dll (Microsoft.Web.WebView2 ${TARNWICK_WEBVIEW2_PACKAGE_VERSION},
// SHA-256 ${TARNWICK_WEBVIEW2_LOADER_SHA256}). Do not edit.
#include \"webview2/webviewloader/embedded_image.h\"

namespace webview2::webviewloader {
namespace {
alignas(16) const std::uint8_t kLoaderImage[${byte_count}] = {
${bytes}
};
}  // namespace

std::span<const std::uint8_t> EmbeddedLoaderImage() noexcept { return kLoaderImage; }

}  // namespace webview2::webviewloader
")
  file(WRITE ${stamp} "${TARNWICK_WEBVIEW2_LOADER_SHA256}")
endfunction()
