#pragma once

// The update record: `update.json`, exactly as its maker signed it, and
// `update.json.sig`, their ECDSA P-256 signature over its SHA-256. Judged
// whole before anything of it is believed. Portable: the signature check is
// handed in (Windows' CNG in the program, a stand-in in the native tests).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/updates/der_signature.h"
#include "shell/updates/update_version.h"

namespace tarnwick {

// Each of the two files is at most this long; a longer answer is not read on.
inline constexpr std::size_t kMaxUpdateRecordBytes = 64 * 1024;
// The installer a record may name: 1 byte to 256 MiB.
inline constexpr std::uint64_t kMaxUpdateBytes = std::uint64_t{256} * 1024 * 1024;

struct UpdateOffer {
  Version version;
  std::string version_text;  // as the record has it ("1.4.0")
  std::string url;           // the installer: HTTPS on the app's host
  std::array<std::uint8_t, 32> sha256{};
  std::uint64_t size = 0;
};

enum class RecordRefusal {
  None,
  TooLong,             // a file over kMaxUpdateRecordBytes
  MalformedSignature,  // not a strict DER P-256 signature
  NotSigned,           // the signature is not the built-in key's over these bytes
  NotJson,             // not a JSON object
  BadVersion,          // "version" missing or not MAJOR.MINOR.PATCH
  NotNewer,            // the same version as ours, or older: a replay offers nothing
  BadUrl,              // "url" missing, or not HTTPS on the app's host
  BadDigest,           // "sha256" missing, or not 64 lower-case hex digits
  BadSize,             // "size" missing, not a whole number, 0 or over kMaxUpdateBytes
};

// Why a record offers nothing, for the log.
std::string_view describe(RecordRefusal refusal) noexcept;

struct RecordJudgement {
  std::optional<UpdateOffer> offer;
  RecordRefusal refusal = RecordRefusal::None;
};

// Whether `signature` is the built-in key's over `message` (the record's bytes).
using SignatureCheck = std::function<bool(std::span<const std::uint8_t> message, const P256Signature& signature)>;
// Whether a URL is one of the app's own pages (HTTPS, the app's host, the default port).
using AppPageCheck = std::function<bool(std::string_view url)>;

// The offer that `record` makes to a program of version `own`, or why there
// is none. Nothing of the record is parsed before its signature verifies.
RecordJudgement judgeUpdateRecord(std::span<const std::uint8_t> record, std::span<const std::uint8_t> signature,
                                  const Version& own, const SignatureCheck& verify,
                                  const AppPageCheck& app_page) noexcept;

}  // namespace tarnwick
