#pragma once
// The OpenSSL primitives of the "aead" kind: ChaCha20-Poly1305 sealing in place with a reusable
// context, and HKDF with SHA-1 for the per-direction subkey.
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "pkg/util/error.h"

namespace aead {

// The error of a chunk that fails authentication: tampered, truncated or keyed differently.
extern const util::Error ErrOpen;

class ChaCha20Poly1305 {
 public:
  static constexpr size_t kKeySize = 32;
  static constexpr size_t kNonceSize = 12;
  static constexpr size_t kOverhead = 16;  // the tag
  using Nonce = std::array<uint8_t, kNonceSize>;

  // A keyed instance; fails only when OpenSSL cannot provide the cipher.
  static util::Result<std::unique_ptr<ChaCha20Poly1305>> New(std::span<const uint8_t, kKeySize> key);
  ~ChaCha20Poly1305();
  ChaCha20Poly1305(const ChaCha20Poly1305&) = delete;
  ChaCha20Poly1305& operator=(const ChaCha20Poly1305&) = delete;

  // `sealed` holds the plaintext followed by kOverhead spare bytes; the plaintext is enciphered in
  // place and the tag written behind it.
  util::Error Seal(const Nonce& nonce, std::span<uint8_t> sealed);
  // Seals `plain` into `sealed`, which is kOverhead bytes longer; spares the caller a copy.
  util::Error Seal(const Nonce& nonce, std::span<const uint8_t> plain, std::span<uint8_t> sealed);
  // The reverse of Seal: on success the first sealed.size() - kOverhead bytes are the plaintext.
  // Fails with ErrOpen.
  util::Error Open(const Nonce& nonce, std::span<uint8_t> sealed);
  // Opens `sealed` into `plain`, which is kOverhead bytes shorter; spares the caller a copy. On
  // failure `plain` may hold bytes that were not authenticated: they must not be used.
  util::Error Open(const Nonce& nonce, std::span<const uint8_t> sealed, std::span<uint8_t> plain);

 private:
  explicit ChaCha20Poly1305(EVP_CIPHER_CTX* ctx) : ctx_(ctx) {}
  EVP_CIPHER_CTX* ctx_;
};

// HKDF (RFC 5869) with SHA-1: fills `out` from the input key material, salt and info.
util::Error HkdfSha1(std::span<const uint8_t> ikm, std::span<const uint8_t> salt, std::span<const uint8_t> info,
                     std::span<uint8_t> out);

// Fills `out` from OpenSSL's cryptographic random source.
util::Error RandomBytes(std::span<uint8_t> out);

}  // namespace aead
