#include "pkg/cipher/aead/stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace aead {
namespace {

// Receive buffer: several whole chunks, so bulk data costs less than one receive per chunk.
constexpr size_t kReadBuffer = allocpool::Allocator::kMaxSize;
// Chunks sealed into one write: as many whole sealed chunks as a pooled buffer holds.
constexpr size_t kChunksPerWrite = allocpool::Allocator::kMaxSize / kMaxSentChunk;

void increment(ChaCha20Poly1305::Nonce& nonce) {
  for (uint8_t& b : nonce) {
    if (++b != 0) return;
  }
}

}  // namespace

asio::awaitable<util::IoResult> writer::Write(std::span<const uint8_t> plain) {
  size_t sent = 0;
  while (sent < plain.size()) {
    const size_t batch = std::min(plain.size() - sent, kChunksPerWrite * kSentPayload);
    const size_t chunks = (batch + kSentPayload - 1) / kSentPayload;
    allocpool::Buffer out = allocpool::Get(static_cast<long>(batch + chunks * (kSealedLengthSize + kTagSize)));
    size_t at = 0;
    util::Error err;
    for (size_t taken = 0; taken < batch && !err;) {
      const size_t n = std::min(batch - taken, kSentPayload);
      const uint8_t length[2] = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
      err = aead_->Seal(nonce_, length, std::span(out.data() + at, kSealedLengthSize));
      increment(nonce_);
      at += kSealedLengthSize;
      if (!err) err = aead_->Seal(nonce_, plain.subspan(sent + taken, n), std::span(out.data() + at, n + kTagSize));
      increment(nonce_);
      at += n + kTagSize;
      taken += n;
    }
    util::IoResult w;
    if (!err) w = co_await dst_->Write(std::span(out.data(), at));
    allocpool::Put(std::move(out));
    if (err) co_return util::IoResult{sent, err};
    if (w.err) co_return util::IoResult{sent, w.err};
    sent += batch;
  }
  co_return util::IoResult{sent, {}};
}

bool reader::Ready() const { return !leftover_.empty() || buffered() > 0 || pendingErr_; }

void reader::releaseIfEmpty() {
  if (!leftover_.empty() || buffered() > 0 || buf_.empty()) return;
  allocpool::Put(std::move(buf_));
  buf_ = {};
  start_ = end_ = 0;
}

asio::awaitable<util::Error> reader::fill(size_t want) {
  if (buf_.empty()) buf_ = allocpool::Get(kReadBuffer);
  if (buf_.size() - start_ < want) {  // move the partial chunk to the front to make room
    std::memmove(buf_.data(), buf_.data() + start_, buffered());
    end_ -= start_;
    start_ = 0;
  }
  util::IoResult r = co_await src_->Read(std::span(buf_.data() + end_, buf_.size() - end_));
  end_ += r.n;
  if (r.n > 0) co_return util::Error();
  co_return r.err ? r.err : util::ErrUnexpectedEOF;
}

util::Error reader::openBuffered(std::span<uint8_t> room, bool& opened, size_t& direct) {
  opened = false;
  direct = 0;
  if (!payloadSize_) {
    if (buffered() < kSealedLengthSize) return {};
    std::span<uint8_t> sealedLength(buf_.data() + start_, kSealedLengthSize);
    util::Error err = aead_->Open(nonce_, sealedLength);
    increment(nonce_);
    if (err) return err;
    // The two top bits are not part of the length.
    payloadSize_ = ((static_cast<size_t>(sealedLength[0]) << 8) | sealedLength[1]) & kMaxPayload;
    start_ += kSealedLengthSize;
  }
  const size_t payload = *payloadSize_, sealedSize = payload + kTagSize;
  if (buffered() < sealedSize) return {};
  std::span<uint8_t> sealedPayload(buf_.data() + start_, sealedSize);
  const bool fits = room.size() >= payload;
  util::Error err = fits ? aead_->Open(nonce_, sealedPayload, room.first(payload)) : aead_->Open(nonce_, sealedPayload);
  increment(nonce_);
  if (err) return err;
  if (fits) {
    direct = payload;
  } else {
    leftover_ = sealedPayload.first(payload);
  }
  start_ += sealedSize;
  payloadSize_.reset();
  opened = true;
  return {};
}

asio::awaitable<util::IoResult> reader::Read(std::span<uint8_t> out) {
  if (pendingErr_) co_return util::IoResult{0, std::exchange(pendingErr_, util::Error())};
  size_t delivered = 0;
  while (leftover_.empty()) {
    bool opened = false;
    if (util::Error err = openBuffered(out, opened, delivered)) co_return util::IoResult{0, err};
    if (opened) break;
    if (util::Error err = co_await fill(payloadSize_ ? *payloadSize_ + kTagSize : kSealedLengthSize)) {
      // A stream may end between chunks, not inside one.
      if (err.Is(util::ErrEOF) && (payloadSize_ || buffered() > 0)) err = util::ErrUnexpectedEOF;
      releaseIfEmpty();
      co_return util::IoResult{0, err};
    }
  }
  // Chunks already buffered follow while there is room: fewer, larger writes downstream. An error
  // of a later chunk waits for the next call, so the bytes before it are delivered first.
  for (;;) {
    const size_t n = std::min(out.size() - delivered, leftover_.size());
    std::copy_n(leftover_.data(), n, out.data() + delivered);
    delivered += n;
    leftover_ = leftover_.subspan(n);
    if (delivered == out.size()) break;
    bool opened = false;
    size_t direct = 0;
    if (util::Error err = openBuffered(out.subspan(delivered), opened, direct)) pendingErr_ = err;
    delivered += direct;
    if (!opened) break;
  }
  releaseIfEmpty();
  co_return util::IoResult{delivered, {}};
}

}  // namespace aead
