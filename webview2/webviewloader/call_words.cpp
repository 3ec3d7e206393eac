/*
 * Calls a bare address by packing it and its arguments into a CallFrame, which an external routine
 * takes by pointer and fills with the two result registers.
 */
#include "webview2/webviewloader/call_words.h"

#include <windows.h>

#include <cstddef>

namespace {

struct CallFrame {
  std::uintptr_t entry;
  std::uintptr_t words[webview2::webviewloader::kMaxCallWords];
  std::uintptr_t rax;
  std::uintptr_t rdx;
};
// The external routine relies on these offsets: 8 + 15 * 8 = 128, so changing kMaxCallWords or a
// field means changing both.
static_assert(offsetof(CallFrame, words) == 8 && offsetof(CallFrame, rax) == 128 &&
              offsetof(CallFrame, rdx) == 136);

}  // namespace

extern "C" void tarnwick_call_words(CallFrame* frame);

namespace webview2::webviewloader {

CallResult Call(Entry entry, std::span<const std::uintptr_t> words) noexcept {
  if (words.size() > kMaxCallWords) return CallResult{0, 0, ERROR_BAD_ARGUMENTS};
  CallFrame frame{};
  frame.entry = entry.address;
  for (std::size_t i = 0; i < words.size(); ++i) frame.words[i] = words[i];
  ::SetLastError(0);
  tarnwick_call_words(&frame);
  CallResult result;
  result.last_error = ::GetLastError();
  result.r1 = frame.rax;
  result.r2 = frame.rdx;
  return result;
}

}  // namespace webview2::webviewloader
