// The updater's Windows parts on their own, for update_fetch_test.py, which
// runs this program under Wine beside an HTTPS server of its own:
//
//   update_fetch_probe get <url> <host> <max bytes> [<receive wait ms>]
//       "ok <bytes> <sha256>" or "error <reason>"
//   update_fetch_probe signer <file> [<pin>]
//       "ok" or "error <reason>"
//   update_fetch_probe check <record url> <key: 128 hex digits> <own version> [<pin>]
//       the check's lines, then "state <state> <version>"
//   update_fetch_probe gate
//       "on" or "off <reason>"
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/updates/update_crypto_windows.h"
#include "shell/updates/update_gate_windows.h"
#include "shell/updates/update_http_windows.h"
#include "shell/updates/update_trust_windows.h"
#include "shell/updates/updater_windows.h"
#include "webview2/base/log.h"
#include "webview2/base/win32.h"

namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const auto b : bytes) text += webview2::log::Hex8(b).substr(6);
  return text;
}

int get(const std::vector<std::string>& a) {
  if (a.size() < 5) return 2;
  tarnwick::HttpsWaits waits;
  if (a.size() > 5) waits.receive_ms = static_cast<std::uint32_t>(std::stoul(a[5]));
  tarnwick::Sha256 hash;
  std::uint64_t bytes = 0;
  const webview2::Error error = tarnwick::httpsGet(
      a[2], a[3], std::stoull(a[4]), [&hash](std::span<const std::uint8_t> piece) { return hash.Add(piece); }, waits,
      &bytes);
  if (error) {
    std::printf("error %s\n", error.message().c_str());
    return 1;
  }
  const auto [digest, hash_error] = hash.Finish();
  std::printf("ok %llu %s\n", static_cast<unsigned long long>(bytes), hex(digest).c_str());
  return 0;
}

int signer(const std::vector<std::string>& a) {
  if (a.size() < 3) return 2;
  const auto path = webview2::w32::StringToUtf16(a[2]);
  if (!path) return 2;
  const webview2::Error error = tarnwick::checkInstallerSigner(webview2::w32::Wide(*path), a.size() > 3 ? a[3] : "");
  if (error) {
    std::printf("error %s\n", error.message().c_str());
    return 1;
  }
  std::printf("ok\n");
  return 0;
}

int check(const std::vector<std::string>& a) {
  if (a.size() < 5 || a[3].size() != 128) return 2;
  tarnwick::UpdaterSettings settings;
  settings.record_url = a[2];
  for (std::size_t i = 0; i < 64; ++i)
    settings.key[i] = static_cast<std::uint8_t>(std::stoul(a[3].substr(i * 2, 2), nullptr, 16));
  const auto own = tarnwick::parseVersion(a[4]);
  if (!own) return 2;
  settings.own = *own;
  settings.signer = a.size() > 5 ? a[5] : "";
  const tarnwick::UpdateStatus status = tarnwick::checkForUpdateOnce(settings);
  std::printf("state %s %s\n", status.state, status.version.c_str());
  return 0;
}

int gate() {
  const auto off = tarnwick::updatesOffReason();
  std::printf(off ? "off %s\n" : "on\n", off ? off->c_str() : "");
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> a;
  for (int i = 0; i < count; ++i) a.push_back(webview2::w32::Utf16PtrToString(wide[i]));
  ::LocalFree(wide);
  // The check's lines go to standard output, in order with the result.
  webview2::log::SetLineObserver([](std::string_view line, webview2::log::LineKind) noexcept {
    std::printf("log %.*s\n", static_cast<int>(line.size()), line.data());
  });
  if (a.size() < 2) return 2;
  int status = 2;
  if (a[1] == "get") status = get(a);
  if (a[1] == "signer") status = signer(a);
  if (a[1] == "check") status = check(a);
  if (a[1] == "gate") status = gate();
  std::fflush(stdout);
  return status;
}
