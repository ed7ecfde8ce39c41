#include "pkg/cipher/kinds.h"

#include "pkg/cipher/simple/simple.h"
#ifdef STRELL_HAVE_AEAD
#include "pkg/cipher/aead/aead.h"
#endif

namespace cipher {

void RegisterCiphers() {
  simple::RegisterKind();
#ifdef STRELL_HAVE_AEAD
  aead::RegisterKind();
#endif
}

}  // namespace cipher
