#include "pkg/cipher/aead/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace aead {
namespace {

std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::vector<uint8_t> range(int from, int count) {
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(from + i));
  return out;
}

TEST(AeadCrypto, HkdfSha1MatchesRfc5869) {
  // RFC 5869, test case 4.
  std::vector<uint8_t> okm(42);
  ASSERT_FALSE(HkdfSha1(std::vector<uint8_t>(11, 0x0b), range(0x00, 13), range(0xf0, 10), okm));
  EXPECT_EQ(okm, fromHex("085a01ea1b10f36933068b56efa5ad81a4f14b822f5b091568a9cdd4f155fda2c22e422478d305f3f896"));
}

// Seal and open share one context that keeps the key; a fault there would still round-trip,
// so the sealed bytes are checked against a known answer (the cipher text is RFC 8439's, 2.8.2).
TEST(AeadCrypto, SealsKnownAnswerInPlaceAndOpensWithTheSameContext) {
  const std::vector<uint8_t> key = range(0x80, 32);
  auto aead = ChaCha20Poly1305::New(std::span<const uint8_t, 32>(key.data(), 32));
  ASSERT_FALSE(aead.err);
  const ChaCha20Poly1305::Nonce nonce{0x07, 0, 0, 0, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47};
  const std::string plain = "Ladies and Gentl";
  const auto expected = fromHex("d31a8d34648e60db7b86afbc53ef7ec2f0050f4cdbfd3d0516891fac84845941");

  for (int round = 0; round < 2; ++round) {
    std::vector<uint8_t> buf(plain.begin(), plain.end());
    buf.resize(plain.size() + ChaCha20Poly1305::kOverhead);
    ASSERT_FALSE(aead.value->Seal(nonce, buf));
    EXPECT_EQ(buf, expected) << "round " << round;

    std::vector<uint8_t> tampered = buf;
    tampered.back() ^= 1;
    EXPECT_EQ(aead.value->Open(nonce, tampered), ErrOpen);

    ASSERT_FALSE(aead.value->Open(nonce, buf));
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + static_cast<long>(plain.size())), plain);
  }
}

}  // namespace
}  // namespace aead
