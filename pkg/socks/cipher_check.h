#pragma once
// The start-up check both programs make of their cipher keys, so a key that cannot work is refused
// once at start instead of failing every session.
#include "pkg/socks/session.h"

namespace socks {

// Keys both cipher kinds with `settings`: the table key must open the table cipher and the
// next-cipher key must have the AEAD key size, whether or not the switch is on.
util::Error CheckCipherKeys(const CipherSettings& settings);

}  // namespace socks
