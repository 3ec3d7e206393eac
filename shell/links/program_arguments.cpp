/*
 * Splits the process's wide command line and returns UTF-8 copies, so the system's array can be
 * freed.
 */
#include "shell/links/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "webview2/base/scope_exit.h"
#include "webview2/base/win32.h"

namespace tarnwick {

std::vector<std::string> programArguments() {
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (split == nullptr) return {};
  ScopeExit free_split([split]() noexcept { ::LocalFree(split); });
  std::vector<std::string> arguments;
  // Starts past the program's name: a count of 2 gives one argument.
  for (int i = 1; i < count; ++i) arguments.push_back(webview2::w32::Utf16PtrToString(split[i]));
  return arguments;
}

}  // namespace tarnwick
