#include "pkg/socks/cipher_check.h"

namespace socks {

util::Error CheckCipherKeys(const CipherSettings& settings) {
  if (auto opened = cipher::Open("simple", settings.TableKey); opened.err) return opened.err;
  if (auto opened = cipher::Open("aead", settings.NextCipherKey); opened.err)
    return util::Error::Wrap(opened.err, "invalid next-cipher key: ");
  return {};
}

}  // namespace socks
