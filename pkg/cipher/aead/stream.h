#pragma once
// One direction of an "aead" stream after its salt: length-prefixed chunks, the 2-byte big-endian
// length and the payload each sealed on its own, under a 12-byte little-endian counter nonce that
// moves on after every seal or open.
#include <array>
#include <memory>

#include "pkg/cipher/aead/crypto.h"
#include "pkg/util/conn.h"

namespace aead {

constexpr size_t kMaxPayload = 0x3FFF;
constexpr size_t kTagSize = ChaCha20Poly1305::kOverhead;
constexpr size_t kSealedLengthSize = 2 + kTagSize;

// The sending direction.
class writer {
 public:
  writer(std::shared_ptr<util::Conn> dst, std::unique_ptr<ChaCha20Poly1305> aead)
      : dst_(std::move(dst)), aead_(std::move(aead)) {}

  // Sends `plain` as chunks of at most kMaxPayload bytes, one write per chunk; n counts the plaintext
  // bytes of the chunks written whole.
  asio::awaitable<util::IoResult> Write(std::span<const uint8_t> plain);

 private:
  std::shared_ptr<util::Conn> dst_;
  std::unique_ptr<ChaCha20Poly1305> aead_;
  ChaCha20Poly1305::Nonce nonce_{};
  std::array<uint8_t, kSealedLengthSize + kMaxPayload + kTagSize> buf_;  // one whole sealed chunk
};

// The receiving direction.
class reader {
 public:
  reader(std::shared_ptr<util::Conn> src, std::unique_ptr<ChaCha20Poly1305> aead)
      : src_(std::move(src)), aead_(std::move(aead)) {}

  // Delivers bytes left from the last chunk, or else reads, opens and delivers the next chunk.
  // Nothing of a chunk that fails to arrive whole or to open is delivered.
  asio::awaitable<util::IoResult> Read(std::span<uint8_t> out);

 private:
  std::shared_ptr<util::Conn> src_;
  std::unique_ptr<ChaCha20Poly1305> aead_;
  ChaCha20Poly1305::Nonce nonce_{};
  std::array<uint8_t, kMaxPayload + kTagSize> buf_;  // the largest sealed payload
  std::span<const uint8_t> leftover_;                // opened bytes of buf_ not yet delivered
};

}  // namespace aead
