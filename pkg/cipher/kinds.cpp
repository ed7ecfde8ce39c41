#include "pkg/cipher/kinds.h"

#include "pkg/cipher/simple/simple.h"
#include "pkg/cipher/aead/aead.h"

namespace cipher {

void RegisterCiphers() {
  simple::RegisterKind();
  aead::RegisterKind();
}

}  // namespace cipher
