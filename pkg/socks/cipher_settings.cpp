#include "pkg/socks/cipher_settings.h"

#include "pkg/cipher/simple/simple.h"

namespace socks {
namespace {

CipherSettings& settings() {
  static CipherSettings s{simple::kDefaultTableKey};
  return s;
}

}  // namespace

void SetCipherSettings(CipherSettings s) {
  if (s.TableKey.empty()) s.TableKey = simple::kDefaultTableKey;
  settings() = std::move(s);
}

const CipherSettings& GetCipherSettings() { return settings(); }

}  // namespace socks
