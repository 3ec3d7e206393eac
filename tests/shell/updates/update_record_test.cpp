// The update record's judgement: what a signed record may offer, and every way
// a record, its signature or what it names is refused. The signature check is
// a stand-in here (the real one is Windows' CNG, tested under Wine): it
// accepts exactly one signature over exactly the signed bytes.
#include "shell/updates/update_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/policy/policy.h"
#include "shell/updates/der_signature.h"
#include "shell/updates/update_version.h"
#include "tarnwick/build_settings.h"

namespace tarnwick {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds signed records by hand and sends them through judgeUpdateRecord. The text comes from
// record, the signature from der, and signerOf makes the Signer that serves as the check callback.
// One test alters the text or the signature after signing; the next signs each faulty text as it
// stands, so the refusal must come from what the record says. The version and DER readers are then
// tested directly. Since signerOf reads its own signature through p256SignatureFromDer, a fault in
// that reader shows in the record tests too.
Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// DER of an ECDSA-Sig-Value from the integers' bytes as given (big-endian,
// already minimal, a leading zero where the high bit is set).
Bytes der(const Bytes& r, const Bytes& s) {
  // The sequence's length counts two tag and length pairs, 4 bytes, and both integers: for kR and
  // kS 4 + 32 + 33 = 69, or 0x45. A single length byte reaches 127; the largest pair used here
  // makes 70.
  Bytes out{0x30, static_cast<std::uint8_t>(4 + r.size() + s.size()), 0x02, static_cast<std::uint8_t>(r.size())};
  out.insert(out.end(), r.begin(), r.end());
  out.push_back(0x02);
  out.push_back(static_cast<std::uint8_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

// The pair covers both shapes of a 256-bit integer: 0x11 has its high bit clear, so r takes 32
// bytes as it is, while s needs a 33rd.
const Bytes kR(32, 0x11);
const Bytes kS = [] {
  Bytes s(33, 0x22);
  s[0] = 0x00;
  s[1] = 0x9a;  // high bit set: the leading zero is needed
  return s;
}();

std::string appUrl(std::string_view path) {
  return std::string("https://") + settings::kAppHost + std::string(path);
}

// The size goes in without quotes and nothing is escaped, so a case can pass -1, 400384.0 or a
// quoted number and have exactly that as the JSON value.
std::string record(std::string_view version, std::string_view url, std::string_view sha256, std::string_view size) {
  return std::string(R"({"version": ")") + std::string(version) + R"(", "url": ")" + std::string(url) +
         R"(", "sha256": ")" + std::string(sha256) + R"(", "size": )" + std::string(size) + "}";
}

// 64 hex digits for 32 bytes. The first pair, 01, and the last, ef, differ, so the offer's digest
// can be checked at both ends for order.
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kGood = record("1.4.0", appUrl("/download/1.4.0/Tarnwick.msi"), kDigest, "400384");

struct Signer {
  Bytes signed_bytes;  // what the release key signed
  P256Signature signature{};
  // It is given r and s already read from the DER, so a badly encoded signature has to be refused
  // before this is called.
  bool operator()(std::span<const std::uint8_t> message, const P256Signature& given) const {
    return Bytes(message.begin(), message.end()) == signed_bytes && given == signature;
  }
};

Signer signerOf(const std::string& text) {
  Signer signer{bytesOf(text), {}};
  // The dereference relies on der(kR, kS) being a strict encoding. If kR or kS were changed to a
  // form the reader refuses, the optional would be empty here.
  signer.signature = *p256SignatureFromDer(der(kR, kS));
  return signer;
}

// The version cases are chosen round this one: 1.4.0 is newer, 1.3.2 the same and 1.2.9 older.
const Version kOwn{1, 3, 2};

TEST(UpdateRecord, ASignedNewerRecordOffersItsInstaller) {
  const Signer signer = signerOf(kGood);
  const Bytes bytes = bytesOf(kGood);
  const RecordJudgement judged = judgeUpdateRecord(bytes, der(kR, kS), kOwn, signer, appPage);
  ASSERT_TRUE(judged.offer.has_value()) << describe(judged.refusal);
  EXPECT_EQ(judged.offer->version, (Version{1, 4, 0}));
  EXPECT_EQ(judged.offer->version_text, "1.4.0");
  EXPECT_EQ(judged.offer->url, appUrl("/download/1.4.0/Tarnwick.msi"));
  EXPECT_EQ(judged.offer->size, 400384u);
  EXPECT_EQ(judged.offer->sha256[0], 0x01);
  EXPECT_EQ(judged.offer->sha256[31], 0xef);
}

TEST(UpdateRecord, RefusesWhatWasNotSignedOrOffersNothing) {
  const Bytes good_der = der(kR, kS);
  // Well-formed DER in which only r differs, so it passes the reader and is left for the check to
  // refuse.
  Bytes other_key_der = der(Bytes(32, 0x33), kS);
  Bytes changed = bytesOf(kGood);
  changed[changed.size() / 2] ^= 0x01;
  Bytes truncated = good_der;
  truncated.pop_back();
  Bytes padded = good_der;
  padded.push_back(0x00);
  // Spaces that bring the record to one byte over the limit, 65537 in all. Trailing blanks leave
  // the JSON valid and the padded text is what gets signed, so its length is the only ground for
  // refusal.
  const std::string kBig = std::string(kMaxUpdateRecordBytes + 1 - kGood.size(), ' ');

  const struct Case {
    const char* name;
    std::string signed_text;  // what the key signed
    Bytes served;             // the record as it arrived
    Bytes signature;
    RecordRefusal refusal;
  } cases[] = {
      {"one byte changed", kGood, changed, good_der, RecordRefusal::NotSigned},
      {"another key's signature", kGood, bytesOf(kGood), other_key_der, RecordRefusal::NotSigned},
      {"a signature of another file", "another file", bytesOf(kGood), good_der, RecordRefusal::NotSigned},
      {"truncated signature", kGood, bytesOf(kGood), truncated, RecordRefusal::MalformedSignature},
      {"padded signature", kGood, bytesOf(kGood), padded, RecordRefusal::MalformedSignature},
      {"no signature", kGood, bytesOf(kGood), {}, RecordRefusal::MalformedSignature},
      {"64 KiB + 1", kGood + kBig, bytesOf(kGood + kBig), good_der, RecordRefusal::TooLong},
      {"signature over 64 KiB", kGood, bytesOf(kGood), Bytes(kMaxUpdateRecordBytes + 1, 0x30), RecordRefusal::TooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Signer signer = signerOf(c.signed_text);
    const RecordJudgement judged = judgeUpdateRecord(c.served, c.signature, kOwn, signer, appPage);
    EXPECT_FALSE(judged.offer.has_value());
    EXPECT_EQ(judged.refusal, c.refusal) << describe(judged.refusal);
  }
}

// The cases built by record have one fault each, so the refusal must name that field. The last
// case lacks the digest and the size as well as the version, and its BadVersion shows that the
// version is judged before those two. 268435457 is 256 * 1024 * 1024 + 1, the first size too
// large.
TEST(UpdateRecord, ASignedRecordIsStillJudgedForWhatItNames) {
  const std::string url = appUrl("/download/1.4.0/Tarnwick.msi");
  const struct Case {
    const char* name;
    std::string text;
    RecordRefusal refusal;
  } cases[] = {
      {"our own version", record("1.3.2", url, kDigest, "400384"), RecordRefusal::NotNewer},
      {"an older version", record("1.2.9", url, kDigest, "400384"), RecordRefusal::NotNewer},
      {"malformed version", record("1.4", url, kDigest, "400384"), RecordRefusal::BadVersion},
      {"version with a leading zero", record("1.04.0", url, kDigest, "400384"), RecordRefusal::BadVersion},
      {"version with a suffix", record("1.4.0-beta", url, kDigest, "400384"), RecordRefusal::BadVersion},
      {"another host", record("1.4.0", "https://elsewhere.example/Tarnwick.msi", kDigest, "400384"),
       RecordRefusal::BadUrl},
      {"http", record("1.4.0", "http://" + std::string(settings::kAppHost) + "/T.msi", kDigest, "400384"),
       RecordRefusal::BadUrl},
      {"another port", record("1.4.0", "https://" + std::string(settings::kAppHost) + ":8443/T.msi", kDigest, "400384"),
       RecordRefusal::BadUrl},
      {"user info", record("1.4.0", "https://u@" + std::string(settings::kAppHost) + "/T.msi", kDigest, "400384"),
       RecordRefusal::BadUrl},
      {"the sign-in host",
       record("1.4.0", "https://" + std::string(settings::kSignInHost) + "/T.msi", kDigest, "400384"),
       RecordRefusal::BadUrl},
      {"upper-case digest",
       record("1.4.0", url, "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef", "1"),
       RecordRefusal::BadDigest},
      {"short digest", record("1.4.0", url, kDigest.substr(1), "1"), RecordRefusal::BadDigest},
      {"size 0", record("1.4.0", url, kDigest, "0"), RecordRefusal::BadSize},
      {"size over 256 MiB", record("1.4.0", url, kDigest, "268435457"), RecordRefusal::BadSize},
      {"size negative", record("1.4.0", url, kDigest, "-1"), RecordRefusal::BadSize},
      {"size fractional", record("1.4.0", url, kDigest, "400384.0"), RecordRefusal::BadSize},
      {"size as text", record("1.4.0", url, kDigest, "\"400384\""), RecordRefusal::BadSize},
      {"not JSON", "version 1.4.0", RecordRefusal::NotJson},
      {"a JSON array", "[1, 4, 0]", RecordRefusal::NotJson},
      {"no version", R"({"url": ")" + url + R"("})", RecordRefusal::BadVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Signer signer = signerOf(c.text);
    const RecordJudgement judged = judgeUpdateRecord(bytesOf(c.text), der(kR, kS), kOwn, signer, appPage);
    EXPECT_FALSE(judged.offer.has_value());
    EXPECT_EQ(judged.refusal, c.refusal) << describe(judged.refusal);
  }
  // At the edges: 256 MiB exactly is allowed, and keys it does not know are ignored.
  const std::string edge = R"({"later": true, "version": "2.0.0", "url": ")" + url + R"(", "sha256": ")" + kDigest +
                           R"(", "size": 268435456})";
  const RecordJudgement judged = judgeUpdateRecord(bytesOf(edge), der(kR, kS), kOwn, signerOf(edge), appPage);
  ASSERT_TRUE(judged.offer.has_value()) << describe(judged.refusal);
  EXPECT_EQ(judged.offer->size, kMaxUpdateBytes);
}

TEST(UpdateVersion, StrictlyThreeNumbers) {
  EXPECT_EQ(parseVersion("0.1.0"), (Version{0, 1, 0}));
  EXPECT_EQ(parseVersion("10.20.300"), (Version{10, 20, 300}));
  // The largest number a part may hold; 1000000000, one more, is among the refused. A lone 0 is a
  // number, but a zero in front of other digits, as in 01.2.3, is not accepted.
  EXPECT_EQ(parseVersion("999999999.0.0"), (Version{999999999, 0, 0}));
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "1..3", ".1.2", "1.2.", "01.2.3", "1.2.3 ", " 1.2.3", "+1.2.3",
                          "1.-2.3", "1000000000.0.0", "1.2.x"}) {
    EXPECT_FALSE(parseVersion(bad).has_value()) << bad;
  }
  // Parts compare as numbers. Compared as text, 1.10.0 would sort before 1.9.9 and the newer
  // version would be taken for an older one.
  EXPECT_LT((Version{1, 9, 9}), (Version{1, 10, 0}));
  EXPECT_LT((Version{1, 2, 3}), (Version{2, 0, 0}));
}

TEST(DerSignature, OnlyTheOneStrictEncodingIsRead) {
  const P256Signature read = *p256SignatureFromDer(der(kR, kS));
  EXPECT_EQ(read[0], 0x11);
  // The result is always 64 bytes, r then s, so s starts at index 32. Its 33 DER bytes lose the
  // leading zero to fit into 32.
  EXPECT_EQ(read[32], 0x9a) << "the sign-guarding zero is not part of s";
  // A short integer is right-aligned.
  const auto short_r = p256SignatureFromDer(der(Bytes{0x05}, kS));
  ASSERT_TRUE(short_r.has_value());
  // The value 5 fills only the last of r's 32 bytes, with zeros before it; left-aligned it would
  // be a different number.
  EXPECT_EQ((*short_r)[30], 0x00);
  EXPECT_EQ((*short_r)[31], 0x05);

  Bytes long_form = der(kR, kS);
  // The bytes now begin 30 81 45, which is 69 in the long form. Other readers of BER accept that,
  // but DER requires the short form for lengths below 128.
  long_form.insert(long_form.begin() + 1, 0x81);
  Bytes wrong_length = der(kR, kS);
  // The sequence now claims 70 bytes while 69 follow.
  wrong_length[1] += 1;
  Bytes wrong_tag = der(kR, kS);
  // 0x31 is the tag of a SET; the rest stays valid, so the tag alone must cause the refusal.
  wrong_tag[0] = 0x31;
  // For the integer cases der works out matching lengths, which leaves the integer as the only
  // fault. 00 11 has a zero that 0x11 does not need, and 80 01 has its high bit set and so reads
  // as negative. In the case of one integer the lengths agree too, but s is absent.
  const struct {
    const char* name;
    Bytes bytes;
  } refused[] = {
      {"unneeded leading zero", der(Bytes{0x00, 0x11}, kS)},
      {"negative", der(Bytes{0x80, 0x01}, kS)},
      {"zero", der(Bytes{0x00}, kS)},
      {"empty integer", der(Bytes{}, kS)},
      {"33 bytes without a sign zero", der(Bytes(33, 0x11), kS)},
      {"long-form length", long_form},
      {"length past the end", wrong_length},
      {"not a sequence", wrong_tag},
      {"one integer only", Bytes{0x30, 0x03, 0x02, 0x01, 0x05}},
      {"empty", Bytes{}},
  };
  for (const auto& c : refused) EXPECT_FALSE(p256SignatureFromDer(c.bytes).has_value()) << c.name;
}

}  // namespace
}  // namespace tarnwick
