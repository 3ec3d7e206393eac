/*
 * Fetches one HTTPS address with synchronous WinHTTP calls and hands the body to a sink piece by
 * piece. get does the work in a fixed order: address checks, session, connection, request, status,
 * announced length, then the read loop. httpsGet wraps it so that no exception escapes and the
 * byte count is reported on failure too; httpsGetSmall uses httpsGet with a sink that appends to a
 * string. The first failing step ends the request, and the owned handles close in reverse order of
 * opening.
 */
#include "shell/updates/update_http_windows.h"

#include <windows.h>

#include <winhttp.h>

#include <memory>
#include <optional>
#include <vector>

#include "shell/updates/app_page.h"
#include "shell/updates/update_system_windows.h"
#include "webview2/base/win32.h"

namespace tarnwick {
namespace {

using webview2::Error;

struct InternetCloser {
  void operator()(HINTERNET handle) const noexcept { systemCalls().WinHttpCloseHandle(handle); }
};
using UniqueInternet = std::unique_ptr<void, InternetCloser>;

Error failed(std::string_view what) {
  // Read before any string is built, since an allocation may overwrite the thread's last error.
  // For the same reason callers have to call failed() directly after the failing WinHTTP function.
  const DWORD code = ::GetLastError();
  return Error::Win32(std::string(what) + " failed (WinHTTP error " + std::to_string(code) + ")", code);
}

bool setNumber(HINTERNET handle, DWORD option, DWORD value) noexcept {
  return systemCalls().WinHttpSetOption(handle, option, &value, sizeof(value)) != FALSE;
}

// `received` belongs to the caller, so the count survives every early return and an exception.
Error get(std::string_view url, std::string_view host, std::uint64_t max_bytes, const BodySink& sink,
          const HttpsWaits& waits, std::uint64_t& received) {
  const auto address = httpsAddressOf(url);
  if (!address) return Error("the address is not HTTPS on the default port");
  // address->host is already lower-case and the comparison is exact, so `host` has to be given in
  // lower case.
  if (address->host != host) return Error("the address is not on " + std::string(host));
  // Has to come before the first systemCalls() below, the closers' included.
  if (updateSystemCalls() == nullptr) return Error("WinHTTP is not available");

  // The user's proxy as Windows finds it (automatic configuration included)
  // on Windows 8.1 and later; the machine's WinHTTP proxy before that.
  UniqueInternet session(systemCalls().WinHttpOpen(L"Tarnwick", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) {
    session.reset(systemCalls().WinHttpOpen(L"Tarnwick", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                            WINHTTP_NO_PROXY_BYPASS, 0));
  }
  if (!session) return failed("opening a WinHTTP session");
  if (!systemCalls().WinHttpSetTimeouts(session.get(), static_cast<int>(waits.resolve_ms),
                                        static_cast<int>(waits.connect_ms), static_cast<int>(waits.send_ms),
                                        static_cast<int>(waits.receive_ms))) {
    return failed("setting the waits");
  }
  // WinHTTP follows redirects by default, to other hosts and schemes too: a
  // redirect is an answer that is not 200, and refused as such.
  if (!setNumber(session.get(), WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER)) {
    return failed("turning redirects off");
  }

  const auto wide_host = webview2::w32::StringToUtf16(address->host);
  const auto wide_path = webview2::w32::StringToUtf16(address->path);
  if (!wide_host || !wide_path) return Error("the address is not UTF-8");
  UniqueInternet connection(
      systemCalls().WinHttpConnect(session.get(), webview2::w32::Wide(*wide_host), INTERNET_DEFAULT_HTTPS_PORT, 0));
  if (!connection) return failed("connecting");
  // WINHTTP_FLAG_SECURE is what makes this TLS; the port number alone would send plain HTTP to
  // 443.
  UniqueInternet request(systemCalls().WinHttpOpenRequest(connection.get(), L"GET", webview2::w32::Wide(*wide_path),
                                                          nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                          WINHTTP_FLAG_SECURE));
  if (!request) return failed("opening the request");
  // Without this bound WinHTTP waits for the answer's headers forever.
  if (!setNumber(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, waits.receive_ms)) {
    return failed("bounding the wait for the answer");
  }
  // The options on the request have to be set before it is sent, because the answer is handled
  // under them.
  if (!setNumber(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER)) {
    return failed("turning redirects off");
  }
  if (!systemCalls().WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                                        0)) {
    return failed("sending the request");
  }
  if (!systemCalls().WinHttpReceiveResponse(request.get(), nullptr)) return failed("receiving the answer");

  DWORD status = 0;
  DWORD status_size = sizeof(status);
  if (!systemCalls().WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                         WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                                         WINHTTP_NO_HEADER_INDEX)) {
    return failed("reading the status");
  }
  // With redirects off, a 301 or 302 arrives here as a status and is refused before the sink sees
  // any byte.
  if (status != 200) return Error("the server answered " + std::to_string(status));

  // A length announced beyond the bound is refused before any of the body.
  wchar_t length_text[32] = {};
  // WinHTTP counts this size in bytes, not characters. The buffer holds 31 digits and the
  // terminator, more than the 20 digits of the largest 64-bit number.
  DWORD length_size = sizeof(length_text);
  std::optional<std::uint64_t> announced;
  // An answer without this header is still accepted: `announced` stays empty and the running count
  // in the loop below enforces the bound.
  if (systemCalls().WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                                        length_text, &length_size, WINHTTP_NO_HEADER_INDEX)) {
    std::uint64_t value = 0;
    bool digits = length_text[0] != 0;
    for (const wchar_t* c = length_text; *c != 0; ++c) {
      // The bound is tested before each further digit, so a long number stops early. With
      // max_bytes 100, "10000" stops at its fifth digit, when value is 1000; "1000" runs to its
      // end and is refused by the check after the loop.
      if (*c < L'0' || *c > L'9' || value > max_bytes) {
        digits = false;
        break;
      }
      value = value * 10 + static_cast<std::uint64_t>(*c - L'0');
    }
    if (!digits || value > max_bytes) return Error("the answer is longer than " + std::to_string(max_bytes) + " bytes");
    announced = value;
  }

  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    DWORD got = 0;
    if (!systemCalls().WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
      return failed("reading the answer");
    }
    // A successful read of 0 bytes is WinHTTP's sign that the body has ended.
    if (got == 0) break;
    // Counted before the check, so the total includes the piece that crosses the bound, though the
    // sink does not get that piece. An answer of exactly max_bytes passes.
    received += got;
    if (received > max_bytes) return Error("the answer is longer than " + std::to_string(max_bytes) + " bytes");
    if (!sink(std::span<const std::uint8_t>(buffer.data(), got))) return Error("the answer could not be kept");
  }
  // WinHTTP reports a connection closed in the middle of the body as its end.
  if (announced && received != *announced) return Error("the answer was cut short");
  return {};
}

}  // namespace

Error httpsGet(std::string_view url, std::string_view host, std::uint64_t max_bytes, const BodySink& sink,
               const HttpsWaits& waits, std::uint64_t* bytes_read) noexcept {
  std::uint64_t received = 0;
  Error error;
  try {
    error = get(url, host, max_bytes, sink, waits, received);
  } catch (...) {
    error = Error("out of memory");
  }
  if (bytes_read != nullptr) *bytes_read = received;
  return error;
}

webview2::Result<std::string> httpsGetSmall(std::string_view url, std::string_view host, std::size_t max_bytes,
                                            const HttpsWaits& waits) noexcept {
  webview2::Result<std::string> result;
  try {
    // After a failure partway, result.value still holds the pieces that arrived before it, so
    // callers have to look at err first.
    result.err = httpsGet(
        url, host, max_bytes,
        [&result](std::span<const std::uint8_t> piece) {
          result.value.append(reinterpret_cast<const char*>(piece.data()), piece.size());
          return true;
        },
        waits);
  } catch (...) {
    result.err = Error("out of memory");
  }
  return result;
}

}  // namespace tarnwick
