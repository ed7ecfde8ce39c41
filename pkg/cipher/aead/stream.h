#pragma once
// One direction of an "aead" stream after its salt: length-prefixed chunks, the 2-byte big-endian
// length and the payload each sealed on its own, under a 12-byte little-endian counter nonce that
// moves on after every seal or open. Both directions hold pooled buffers only while bytes are on
// their way, so an idle stream costs no buffer.
#include <memory>
#include <optional>

#include "pkg/allocpool/allocator.h"
#include "pkg/cipher/aead/crypto.h"
#include "pkg/util/conn.h"

namespace aead {

constexpr size_t kMaxPayload = 0x3FFF;
// The largest payload this process sends: a whole number of 128-byte blocks. OpenSSL's
// ChaCha20-Poly1305 takes whole blocks on its fast path, and the last 127 bytes of a 0x3FFF-byte
// payload cost a third more time per chunk, sealing and opening alike.
constexpr size_t kSentPayload = kMaxPayload / 128 * 128;
constexpr size_t kTagSize = ChaCha20Poly1305::kOverhead;
constexpr size_t kSealedLengthSize = 2 + kTagSize;
constexpr size_t kMaxSentChunk = kSealedLengthSize + kSentPayload + kTagSize;

// The sending direction.
class writer {
 public:
  writer(std::shared_ptr<util::Conn> dst, std::unique_ptr<ChaCha20Poly1305> aead)
      : dst_(std::move(dst)), aead_(std::move(aead)) {}

  // Sends `plain` as chunks of at most kSentPayload bytes, several chunks to a write; n counts the
  // plaintext bytes of the chunks written whole.
  asio::awaitable<util::IoResult> Write(std::span<const uint8_t> plain);

 private:
  std::shared_ptr<util::Conn> dst_;
  std::unique_ptr<ChaCha20Poly1305> aead_;
  ChaCha20Poly1305::Nonce nonce_{};
};

// The receiving direction: reads as much as the connection has into one buffer and opens the
// chunks from there, so a chunk costs at most one receive; a chunk that fits the caller's buffer is
// opened straight into it.
class reader {
 public:
  reader(std::shared_ptr<util::Conn> src, std::unique_ptr<ChaCha20Poly1305> aead)
      : src_(std::move(src)), aead_(std::move(aead)) {}

  // Delivers bytes left from the last chunk, or else opens and delivers the next chunk, reading
  // when it has not arrived whole; then goes on with whole chunks already received while `out` has
  // room. Nothing of a chunk that fails to arrive whole or to open is delivered.
  asio::awaitable<util::IoResult> Read(std::span<uint8_t> out);
  // True when bytes are buffered: a Read works on them before it reads.
  bool Ready() const;

 private:
  // Receives once more, keeping what is buffered, with room for `want` bytes from the current
  // chunk on; fails with the read's error.
  asio::awaitable<util::Error> fill(size_t want);
  // Opens the next chunk from received bytes: straight into `room` when its payload fits there
  // (`direct` is then its size), else in place into leftover_. `opened` is false when it has not
  // arrived whole.
  util::Error openBuffered(std::span<uint8_t> room, bool& opened, size_t& direct);
  size_t buffered() const { return end_ - start_; }
  void releaseIfEmpty();

  std::shared_ptr<util::Conn> src_;
  std::unique_ptr<ChaCha20Poly1305> aead_;
  ChaCha20Poly1305::Nonce nonce_{};
  allocpool::Buffer buf_;  // received bytes [start_, end_); empty while idle
  size_t start_ = 0, end_ = 0;
  std::optional<size_t> payloadSize_;  // of the chunk whose length is open and payload awaited
  std::span<const uint8_t> leftover_;  // opened bytes of buf_ not yet delivered
  util::Error pendingErr_;             // of a chunk behind bytes already delivered
};

}  // namespace aead
