#include "casting/control/ctrl/token_digest.h"

#include <openssl/evp.h>

namespace ovra {

std::string ovra2TokenDigest(const std::string& token) {
  std::string input = std::string(kOvra2TokenDigestPrefix) + token + kOvra2TokenDigestSuffix;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), md, &length, EVP_md5(), nullptr) != 1) return std::string();
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[md[i] >> 4]);
    hex.push_back(kHex[md[i] & 0x0f]);
  }
  return hex;
}

std::string ovra2SessionToken(const std::string& issuedToken, int version) {
  return version > 1 ? ovra2TokenDigest(issuedToken) : issuedToken;
}

}  // namespace ovra
