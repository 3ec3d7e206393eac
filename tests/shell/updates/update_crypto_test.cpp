// Windows' CNG as the updater uses it, under Wine: SHA-256 against openssl's
// digest, and ECDSA P-256 signatures that openssl made (at build time, with
// the tests' own key and another key) checked by BCryptVerifySignature, alone
// and through the record's whole judgement.
#include "shell/updates/update_crypto_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/policy/policy.h"
#include "shell/updates/app_page.h"
#include "shell/updates/der_signature.h"
#include "shell/updates/update_record.h"
#include "signed_records.h"

namespace tarnwick {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the updater's hashing and signature check against fixtures from signed_records, which are
// turned into vectors and key arrays once, at namespace scope. The digest comes first, in one call
// and in pieces. Then verifyP256 runs alone, over cases that each alter the key, the message or
// the signature, and last it runs as the check inside judgeUpdateRecord. Signatures are held as
// DER: the direct tests turn them into r and s through rsOf, while the judgement is handed the DER
// itself.
Bytes bytes(const unsigned char* data, std::size_t size) {
  return Bytes(data, data + size);
}

P256PublicKey keyOf(const unsigned char* point) {
  P256PublicKey key{};
  // The length copied is the key array's own, so point must have at least that many bytes behind
  // it.
  std::memcpy(key.data(), point, key.size());
  return key;
}

const Bytes kRecord = bytes(signed_records::kRecord, signed_records::kRecordSize);
const Bytes kSignature = bytes(signed_records::kSignature, signed_records::kSignatureSize);
const P256PublicKey kTestsKey = keyOf(signed_records::kTestsKey);
const P256PublicKey kOtherKey = keyOf(signed_records::kOtherKey);

P256Signature rsOf(const Bytes& der) {
  const auto rs = p256SignatureFromDer(der);
  // An ASSERT cannot be used in a function that returns a value, so a refused signature is
  // recorded as a failure here and zeros are returned, which lets the remaining cases run.
  EXPECT_TRUE(rs.has_value()) << "openssl wrote a signature the strict reader refuses";
  return rs.value_or(P256Signature{});
}

TEST(UpdateCrypto, Sha256IsOpensslsDigest) {
  const auto [digest, error] = sha256Of(kRecord);
  ASSERT_FALSE(error) << error.message();
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), signed_records::kRecordSha256));

  // In pieces, as a download arrives.
  Sha256 pieces;
  ASSERT_TRUE(pieces);
  // The last piece is whatever remains, and the min keeps subspan within the record: 20 bytes
  // would go in as 7, 7 and 6.
  for (std::size_t at = 0; at < kRecord.size(); at += 7) {
    ASSERT_TRUE(pieces.Add(std::span(kRecord).subspan(at, std::min<std::size_t>(7, kRecord.size() - at))));
  }
  const auto [piecewise, piece_error] = pieces.Finish();
  ASSERT_FALSE(piece_error);
  EXPECT_EQ(piecewise, digest);
}

struct SignatureCase {
  const char* name;
  Bytes message;
  Bytes signature;
  P256PublicKey key;
  bool verifies;
};

TEST(UpdateCrypto, VerifiesOnlyTheKeysSignatureOverTheseBytes) {
  Bytes changed = kRecord;
  // An exclusive or with 1 changes the byte whatever it holds, which assigning a fixed value would
  // not ensure.
  changed[10] ^= 0x01;
  const SignatureCase cases[] = {
      {"good record", kRecord, kSignature, kTestsKey, true},
      {"one byte of the record changed", changed, kSignature, kTestsKey, false},
      {"another key's signature", kRecord,
       bytes(signed_records::kOtherKeySignature, signed_records::kOtherKeySignatureSize), kTestsKey, false},
      {"checked with another key", kRecord, kSignature, kOtherKey, false},
      {"a signature of another file", kRecord,
       bytes(signed_records::kOtherFileSignature, signed_records::kOtherFileSignatureSize), kTestsKey, false},
      {"a key of zeros (none built in)", kRecord, kSignature, P256PublicKey{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verifyP256(c.key, c.message, rsOf(c.signature)), c.verifies) << c.name;
  }
  // One bit of s changed.
  P256Signature flipped = rsOf(kSignature);
  // The last of the 64 bytes is the lowest of s, as r fills 0 to 31 and s 32 to 63. The change is
  // made after the DER was read, so only the verification can notice it.
  flipped[63] ^= 0x01;
  EXPECT_FALSE(verifyP256(kTestsKey, kRecord, flipped));
}

// The own version is fixed below the record's 1.4.0, so a refusal in these tests cannot be for a
// version that is not newer.
RecordJudgement judgeWith(const Bytes& record, const Bytes& signature, const P256PublicKey& key) {
  return judgeUpdateRecord(
      record, signature, Version{1, 3, 2},
      [&key](std::span<const std::uint8_t> message, const P256Signature& rs) { return verifyP256(key, message, rs); },
      appPage);
}

TEST(UpdateCrypto, TheRecordsJudgementWithTheRealCheck) {
  const RecordJudgement good = judgeWith(kRecord, kSignature, kTestsKey);
  ASSERT_TRUE(good.offer) << describe(good.refusal);
  EXPECT_EQ(good.offer->version_text, "1.4.0");
  EXPECT_EQ(good.offer->size, 400384u);

  Bytes changed = kRecord;
  // Counted from the end, the closing brace is first, the 4 second and the 8 third, so 400384
  // becomes 400354. A newline after the brace would shift this.
  changed[changed.size() - 3] = '5';  // the size, 400354: still well-formed JSON
  EXPECT_EQ(judgeWith(changed, kSignature, kTestsKey).refusal, RecordRefusal::NotSigned);
  EXPECT_EQ(
      judgeWith(kRecord, bytes(signed_records::kOtherKeySignature, signed_records::kOtherKeySignatureSize), kTestsKey)
          .refusal,
      RecordRefusal::NotSigned);
  EXPECT_EQ(judgeWith(kRecord, kSignature, kOtherKey).refusal, RecordRefusal::NotSigned);
  EXPECT_EQ(
      judgeWith(kRecord, bytes(signed_records::kOtherFileSignature, signed_records::kOtherFileSignatureSize), kTestsKey)
          .refusal,
      RecordRefusal::NotSigned);
  // The DER padded by one byte is no signature at all, whoever made it.
  Bytes padded = kSignature;
  padded.push_back(0);
  EXPECT_EQ(judgeWith(kRecord, padded, kTestsKey).refusal, RecordRefusal::MalformedSignature);
}

}  // namespace
}  // namespace tarnwick
