#include "tools/fake_receiver/receiver_token.h"

#include <openssl/evp.h>

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace fake_receiver {

namespace {

// A second copy of the constants on purpose: a changed constant on the sender's side must fail the
// tests instead of changing both ends at once.
constexpr std::string_view kDigestPrefix = "ovra2-tokon";
constexpr std::string_view kDigestSuffix = "-sign";

}  // namespace

std::string tokenDigest(const std::string& issuedToken) {
  std::string input;
  input.append(kDigestPrefix).append(issuedToken).append(kDigestSuffix);
  unsigned char md5[16];
  size_t length = 0;
  if (EVP_Q_digest(nullptr, "MD5", nullptr, input.data(), input.size(), md5, &length) != 1 || length != sizeof(md5)) {
    throw std::runtime_error("fake receiver: OpenSSL cannot compute MD5");
  }
  char hex[2 * sizeof(md5) + 1];
  for (size_t i = 0; i < sizeof(md5); ++i) std::snprintf(hex + 2 * i, 3, "%02X", md5[i]);
  return std::string(hex, 2 * sizeof(md5));
}

std::string sessionToken(const std::string& issuedToken, int version) {
  return version >= 2 ? tokenDigest(issuedToken) : issuedToken;
}

}  // namespace fake_receiver
