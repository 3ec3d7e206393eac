/*
 * Finds and reads files that lie beside the running program, whatever its working folder.
 */
#pragma once

// Files beside the test program: the test DLLs the build puts there.
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarnwick_test {

inline std::wstring ExeFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  // Keeps the trailing separator, so a file name can be appended directly.
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<std::uint8_t> ReadFileBytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::uint8_t> ReadBesideExe(const char* name) {
  return ReadFileBytes(ExeFolder() + std::wstring(name, name + std::char_traits<char>::length(name)));
}

}  // namespace tarnwick_test
