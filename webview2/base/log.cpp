/*
 * Writes time-stamped lines to standard error and offers each message, without the stamp, to one
 * optional observer. Println does both, while Note reaches the observer alone. The observer is
 * held in an atomic, so it can be changed while other threads log.
 */
#include "webview2/base/log.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace webview2::log {
namespace {

std::atomic<LineObserver> line_observer{nullptr};

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

void WriteLine(std::string_view message) noexcept {
#if defined(_WIN32)
  // Lines end with a bare line feed on every platform.
  static const int binary_mode = _setmode(_fileno(stderr), _O_BINARY);
  (void)binary_mode;
#endif
  try {
    std::string line = FormatLine(LocalNow(), message);
    line.push_back('\n');
    // The line goes out in one call, line feed included, so that lines from several threads do not
    // mix.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  } catch (...) {
    // Out of memory while formatting: the message is lost, the process is not.
  }
}

}  // namespace

std::string FormatLine(const std::tm& t, std::string_view message) {
  char prefix[64];
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as 2024/01.
  std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  std::string line(prefix);
  line.append(message);
  return line;
}

std::string Hex8(std::uint32_t value) {
  // Eight digits and the null; 0x2a gives "0000002a".
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

void Println(std::string_view message, LineKind kind) noexcept {
  WriteLine(message);
  // Loaded once, so the observer tested is the one called, even if SetLineObserver clears it in
  // between.
  if (LineObserver observer = line_observer.load()) observer(message, kind);
}

void Note(std::string_view message) noexcept {
  if (LineObserver observer = line_observer.load()) observer(message, LineKind::Program);
}

void SetLineObserver(LineObserver observer) noexcept {
  line_observer.store(observer);
}

}  // namespace webview2::log
