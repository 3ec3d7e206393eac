#pragma once

// The updater's HTTPS requests with WinHTTP: the user's proxy (automatic
// where Windows has it), the system's certificate checks, no redirect
// followed, every wait bounded (a server that accepts and never answers ends
// the try), status 200 only, and never more bytes than the caller allows.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "webview2/base/error.h"

namespace tarnwick {

struct HttpsWaits {
  // Name resolution is left to the system's resolver and its own retries
  // (WinHTTP's default): a bound on it costs a thread per request, which
  // Wine commits whole (about 3 MiB of private bytes while a check runs,
  // bench/update_check_memory.py). Nothing waits on the updater's thread.
  std::uint32_t resolve_ms = 0;
  std::uint32_t connect_ms = 30000;
  std::uint32_t send_ms = 30000;
  std::uint32_t receive_ms = 30000;  // each piece of the body, and the answer's headers
};

// Takes each piece of the body as it arrives; false stops the request (a full disk).
using BodySink = std::function<bool(std::span<const std::uint8_t> piece)>;

// Gets `url`, which must be HTTPS on `host` at the default port, and hands its
// body to `sink`. Fails, with a reason fit for the log, on any status but 200,
// an answer announced or found longer than `max_bytes`, an answer shorter
// than it announced (a cut connection), a sink that stops, or any failure of
// WinHTTP. `bytes_read` counts the body's bytes received.
webview2::Error httpsGet(std::string_view url, std::string_view host, std::uint64_t max_bytes, const BodySink& sink,
                         const HttpsWaits& waits = {}, std::uint64_t* bytes_read = nullptr) noexcept;

// A body of at most `max_bytes` kept whole in memory (the update record).
webview2::Result<std::string> httpsGetSmall(std::string_view url, std::string_view host, std::size_t max_bytes,
                                            const HttpsWaits& waits = {}) noexcept;

}  // namespace tarnwick
