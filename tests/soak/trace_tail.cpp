#include "trace_tail.h"

namespace soak {
namespace {

// Emptying costs a few system calls; doing it once the file holds this much
// keeps it small without paying them on every read.
constexpr std::uint64_t kEmptyAbove = 1 << 20;

}  // namespace

TraceTail::TraceTail(std::wstring path) : path_(std::move(path)), chunk_(64 * 1024, '\0') {
  // The simulator opens the same file for appending while this handle is open.
  file_ =
      CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TraceTail::~TraceTail() {
  if (file_ == INVALID_HANDLE_VALUE) return;
  // The simulator keeps the file open until the process ends, so it cannot
  // go yet; at least it goes empty.
  LARGE_INTEGER zero{};
  if (SetFilePointerEx(file_, zero, nullptr, FILE_BEGIN)) SetEndOfFile(file_);
  CloseHandle(file_);
  DeleteFileW(path_.c_str());
}

bool TraceTail::Read(const std::function<void(const nlohmann::json&)>& line, std::string& error) {
  for (;;) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset_);
    at.OffsetHigh = static_cast<DWORD>(offset_ >> 32);
    DWORD got = 0;
    if (!ReadFile(file_, chunk_.data(), static_cast<DWORD>(chunk_.size()), &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      error = "reading the trace failed: error " + std::to_string(GetLastError());
      return false;
    }
    if (got == 0) break;
    offset_ += got;
    partial_.append(chunk_.data(), got);
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string_view text(partial_.data() + start, end - start);
      nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
      if (parsed.is_discarded()) {
        error = "a trace line is not JSON: " + std::string(text.substr(0, 200));
        return false;
      }
      line(parsed);
    }
    partial_.erase(0, start);
  }
  if (partial_.empty() && offset_ > kEmptyAbove) {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file_, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(file_)) {
      error = "emptying the trace failed: error " + std::to_string(GetLastError());
      return false;
    }
    offset_ = 0;
  }
  return true;
}

}  // namespace soak
