/*
 * Turns the bytes of a record and its signature into either an UpdateOffer or the one reason there
 * is none. judgeUpdateRecord wraps judge, which returns at the first check that fails: lengths,
 * the signature's form, the signature itself, JSON, then version, url, sha256 and size. The offer
 * is filled as the fields pass and is handed out only after the last one, so a refusal carries no
 * half-filled offer.
 */
#include "shell/updates/update_record.h"

#include <nlohmann/json.hpp>

namespace tarnwick {
namespace {

RecordJudgement refused(RecordRefusal refusal) {
  return {std::nullopt, refusal};
}

// Any length but 64 characters gives nothing, and so does an upper-case digit.
std::optional<std::array<std::uint8_t, 32>> lowerHexDigest(const std::string& text) {
  std::array<std::uint8_t, 32> digest{};
  if (text.size() != digest.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    int nibble;
    if (c >= '0' && c <= '9') {
      nibble = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      nibble = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    // Two digits make a byte, high half first: for "a3" the first pass stores 0x0a, the second
    // shifts it to 0xa0 and adds 3, giving 0xa3. The first shift relies on the zeroed array.
    digest[i / 2] = static_cast<std::uint8_t>(digest[i / 2] << 4 | nibble);
  }
  return digest;
}

// May throw, from an allocation or from either callback; judgeUpdateRecord catches that.
RecordJudgement judge(std::span<const std::uint8_t> record, std::span<const std::uint8_t> signature, const Version& own,
                      const SignatureCheck& verify, const AppPageCheck& app_page) {
  // Exactly 65536 bytes still pass.
  if (record.size() > kMaxUpdateRecordBytes || signature.size() > kMaxUpdateRecordBytes) {
    return refused(RecordRefusal::TooLong);
  }
  const auto rs = p256SignatureFromDer(signature);
  if (!rs) return refused(RecordRefusal::MalformedSignature);
  // Calling an empty std::function throws, so a missing check is tested for first and counts as a
  // refusal.
  if (!verify || !verify(record, *rs)) return refused(RecordRefusal::NotSigned);

  // Parsed as the page bridge parses text (the same instantiation of the
  // parser, so the program carries one copy of it).
  nlohmann::json json;
  try {
    // The view carries the length, as the bytes have no terminating zero to rely on.
    json = nlohmann::json::parse(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
  } catch (const nlohmann::json::exception&) {
    return refused(RecordRefusal::NotJson);
  }
  if (!json.is_object()) return refused(RecordRefusal::NotJson);
  UpdateOffer offer;

  const auto version = json.find("version");
  if (version == json.end() || !version->is_string()) return refused(RecordRefusal::BadVersion);
  offer.version_text = version->get<std::string>();
  const auto parsed = parseVersion(offer.version_text);
  if (!parsed) return refused(RecordRefusal::BadVersion);
  // With 1.4.0 running, 1.4.0 and 1.3.9 stop here and 1.4.1 goes on.
  if (*parsed <= own) return refused(RecordRefusal::NotNewer);
  offer.version = *parsed;

  const auto url = json.find("url");
  if (url == json.end() || !url->is_string()) return refused(RecordRefusal::BadUrl);
  offer.url = url->get<std::string>();
  if (!app_page || !app_page(offer.url)) return refused(RecordRefusal::BadUrl);

  const auto digest = json.find("sha256");
  if (digest == json.end() || !digest->is_string()) return refused(RecordRefusal::BadDigest);
  const auto sha256 = lowerHexDigest(digest->get<std::string>());
  if (!sha256) return refused(RecordRefusal::BadDigest);
  offer.sha256 = *sha256;

  // A whole number of bytes: 400384, not 400384.0, "400384" or -1.
  const auto size = json.find("size");
  // The parser keeps an integer too large for 64 bits as a floating-point number, so that is
  // refused here too.
  if (size == json.end() || !size->is_number_unsigned()) return refused(RecordRefusal::BadSize);
  offer.size = size->get<std::uint64_t>();
  if (offer.size == 0 || offer.size > kMaxUpdateBytes) return refused(RecordRefusal::BadSize);
  return {std::move(offer), RecordRefusal::None};
}

}  // namespace

std::string_view describe(RecordRefusal refusal) noexcept {
  switch (refusal) {
    case RecordRefusal::None: return "no refusal";
    case RecordRefusal::TooLong: return "the record or its signature is longer than 64 KiB";
    case RecordRefusal::MalformedSignature: return "the signature is not a well-formed ECDSA P-256 signature";
    case RecordRefusal::NotSigned: return "the record is not signed by the release key";
    case RecordRefusal::NotJson: return "the record is not a JSON object";
    case RecordRefusal::BadVersion: return "the record's version is not MAJOR.MINOR.PATCH";
    case RecordRefusal::NotNewer: return "the record's version is not newer than this program's";
    case RecordRefusal::BadUrl: return "the record's download is not an HTTPS address on the app's host";
    case RecordRefusal::BadDigest: return "the record's digest is not 64 lower-case hexadecimal digits";
    case RecordRefusal::BadSize: return "the record's size is not 1 byte to 256 MiB";
  }
  // Reached only by a value outside the enumeration, as each enumerator returns above.
  return "unknown refusal";
}

RecordJudgement judgeUpdateRecord(std::span<const std::uint8_t> record, std::span<const std::uint8_t> signature,
                                  const Version& own, const SignatureCheck& verify,
                                  const AppPageCheck& app_page) noexcept {
  // Out of memory, or a check that threw: no offer, never an exception into
  // the updater's thread.
  try {
    return judge(record, signature, own, verify, app_page);
  } catch (...) {
    // NotJson also stands for a throw from verify or app_page, whatever step had been reached.
    return refused(RecordRefusal::NotJson);
  }
}

}  // namespace tarnwick
