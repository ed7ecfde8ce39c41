#include "pkg/socks/cipher_settings.h"

namespace socks {

CipherSettings MakeCipherSettings(std::string tableKey, std::string nextCipherKey) {
  CipherSettings s;
  if (!tableKey.empty()) s.TableKey = std::move(tableKey);
  s.NextCipherKey = std::move(nextCipherKey);
  return s;
}

}  // namespace socks
