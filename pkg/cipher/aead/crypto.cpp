/*
 * Wraps OpenSSL's EVP interface for authenticated encryption, key derivation and random bytes. New
 * binds the key to one context, and each Seal or Open re-initialises that same context with a
 * nonce, so calls on one instance must not overlap. A sealed chunk is n bytes of ciphertext
 * followed by the 16-byte tag. OpenSSL failures come back as error values, with its error queue
 * emptied so that nothing stale is reported later.
 */
#include "pkg/cipher/aead/crypto.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace aead {

const util::Error ErrOpen = util::Error::New("chacha20poly1305: message authentication failed");

namespace {

// The text of OpenSSL's latest queued error, behind `what`; clears the queue.
util::Error opensslError(const char* what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return util::Error::Format("%s", what);
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return util::Error::Format("%s: %s", what, text);
}

// Fetched once: an implicit fetch on every initialisation would cost a provider look-up per chunk.
const EVP_CIPHER* chachaPoly() {
  // A failed fetch is kept as well: the static stays null and every later New reports the cipher
  // as unavailable.
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  return cipher;
}

EVP_KDF* hkdf() {
  static EVP_KDF* const kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  return kdf;
}

}  // namespace

util::Result<std::unique_ptr<ChaCha20Poly1305>> ChaCha20Poly1305::New(std::span<const uint8_t, kKeySize> key) {
  const EVP_CIPHER* cipher = chachaPoly();
  if (!cipher) return {nullptr, opensslError("chacha20poly1305: cipher unavailable")};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return {nullptr, opensslError("chacha20poly1305: new context")};
  // The object owns ctx from here on, so the error return below frees it through the destructor.
  std::unique_ptr<ChaCha20Poly1305> aead(new ChaCha20Poly1305(ctx));
  // The key stays in the context; every seal or open afterwards only sets the nonce.
  if (EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), nullptr, 1) != 1) {
    return {nullptr, opensslError("chacha20poly1305: set key")};
  }
  return {std::move(aead), {}};
}

ChaCha20Poly1305::~ChaCha20Poly1305() { EVP_CIPHER_CTX_free(ctx_); }

util::Error ChaCha20Poly1305::Seal(const Nonce& nonce, std::span<uint8_t> sealed) {
  // The subtraction below would wrap for a short buffer. Empty spans fail the size check instead,
  // as 0 is not 0 + 16.
  if (sealed.size() < kOverhead) return Seal(nonce, {}, {});
  return Seal(nonce, sealed.first(sealed.size() - kOverhead), sealed);
}

util::Error ChaCha20Poly1305::Seal(const Nonce& nonce, std::span<const uint8_t> plain, std::span<uint8_t> sealed) {
  static const util::Error kSealFailed = util::Error::New("chacha20poly1305: seal failed");
  if (sealed.size() != plain.size() + kOverhead) return kSealFailed;
  size_t n = plain.size();
  int len = 0;
  // Null cipher and key keep those already set. The tag exists only after the Final call, so it is
  // fetched last and written at offset n.
  if (EVP_EncryptInit_ex(ctx_, nullptr, nullptr, nullptr, nonce.data()) != 1 ||
      EVP_EncryptUpdate(ctx_, sealed.data(), &len, plain.data(), static_cast<int>(n)) != 1 ||
      EVP_EncryptFinal_ex(ctx_, sealed.data() + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_GET_TAG, kOverhead, sealed.data() + n) != 1) {
    ERR_clear_error();
    return kSealFailed;
  }
  return {};
}

util::Error ChaCha20Poly1305::Open(const Nonce& nonce, std::span<uint8_t> sealed) {
  if (sealed.size() < kOverhead) return ErrOpen;
  // Input and output start at the same byte. For 48 sealed bytes the plaintext covers the first
  // 32, leaving the tag untouched until it is checked.
  return Open(nonce, sealed, sealed.first(sealed.size() - kOverhead));
}

util::Error ChaCha20Poly1305::Open(const Nonce& nonce, std::span<const uint8_t> sealed, std::span<uint8_t> plain) {
  if (sealed.size() < kOverhead || plain.size() != sealed.size() - kOverhead) return ErrOpen;
  const size_t n = plain.size();
  // OpenSSL takes the expected tag through a non-const pointer but only reads it.
  auto* tag = const_cast<uint8_t*>(sealed.data() + n);
  int len = 0;
  // The expected tag must be set before the Final call, which does the comparison; the Update call
  // has written plaintext by then.
  if (EVP_DecryptInit_ex(ctx_, nullptr, nullptr, nullptr, nonce.data()) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_SET_TAG, kOverhead, tag) != 1 ||
      EVP_DecryptUpdate(ctx_, plain.data(), &len, sealed.data(), static_cast<int>(n)) != 1 ||
      EVP_DecryptFinal_ex(ctx_, plain.data() + len, &len) != 1) {
    ERR_clear_error();
    return ErrOpen;
  }
  return {};
}

util::Error HkdfSha1(std::span<const uint8_t> ikm, std::span<const uint8_t> salt, std::span<const uint8_t> info,
                     std::span<uint8_t> out) {
  EVP_KDF* kdf = hkdf();
  if (!kdf) return opensslError("hkdf: unavailable");
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf), EVP_KDF_CTX_free);
  if (!ctx) return opensslError("hkdf: new context");
  // A writable array, since the constructor takes a non-const pointer; length 0 makes it measure
  // the string. The parameters only point at their data, which must outlive the derive call.
  char digest[] = "SHA1";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<uint8_t*>(ikm.data()), ikm.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<uint8_t*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<uint8_t*>(info.data()), info.size()),
      OSSL_PARAM_construct_end(),
  };
  // HKDF yields at most 255 hash lengths, so with SHA-1 more than 255 * 20 = 5100 bytes fails
  // here.
  if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) return opensslError("hkdf: derive");
  return {};
}

util::Error RandomBytes(std::span<uint8_t> out) {
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) return opensslError("crypto/rand: read");
  return {};
}

}  // namespace aead
