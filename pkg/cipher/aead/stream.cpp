#include "pkg/cipher/aead/stream.h"

#include <algorithm>

namespace aead {
namespace {

void increment(ChaCha20Poly1305::Nonce& nonce) {
  for (uint8_t& b : nonce) {
    if (++b != 0) return;
  }
}

}  // namespace

asio::awaitable<util::IoResult> writer::Write(std::span<const uint8_t> plain) {
  size_t sent = 0;
  while (sent < plain.size()) {
    const size_t n = std::min(plain.size() - sent, kMaxPayload);
    buf_[0] = static_cast<uint8_t>(n >> 8);
    buf_[1] = static_cast<uint8_t>(n);
    std::span<uint8_t> sealedLength(buf_.data(), kSealedLengthSize);
    std::span<uint8_t> sealedPayload(buf_.data() + kSealedLengthSize, n + kTagSize);
    std::copy_n(plain.data() + sent, n, sealedPayload.data());
    if (util::Error err = aead_->Seal(nonce_, sealedLength)) co_return util::IoResult{sent, err};
    increment(nonce_);
    if (util::Error err = aead_->Seal(nonce_, sealedPayload)) co_return util::IoResult{sent, err};
    increment(nonce_);
    util::IoResult w = co_await dst_->Write(std::span<uint8_t>(buf_.data(), kSealedLengthSize + n + kTagSize));
    if (w.err) co_return util::IoResult{sent, w.err};
    sent += n;
  }
  co_return util::IoResult{sent, {}};
}

asio::awaitable<util::IoResult> reader::Read(std::span<uint8_t> out) {
  if (leftover_.empty()) {
    std::span<uint8_t> sealedLength(buf_.data(), kSealedLengthSize);
    util::IoResult r = co_await util::ReadFull(*src_, sealedLength);
    if (r.err) co_return util::IoResult{0, r.err};
    util::Error err = aead_->Open(nonce_, sealedLength);
    increment(nonce_);
    if (err) co_return util::IoResult{0, err};
    // The two top bits are not part of the length.
    const size_t n = ((static_cast<size_t>(buf_[0]) << 8) | buf_[1]) & kMaxPayload;

    std::span<uint8_t> sealedPayload(buf_.data(), n + kTagSize);
    r = co_await util::ReadFull(*src_, sealedPayload);
    // The length promised a payload: a stream that ends before it is cut short, not finished.
    if (r.err) co_return util::IoResult{0, r.err.Is(util::ErrEOF) ? util::ErrUnexpectedEOF : r.err};
    err = aead_->Open(nonce_, sealedPayload);
    increment(nonce_);
    if (err) co_return util::IoResult{0, err};
    leftover_ = std::span<const uint8_t>(buf_.data(), n);
  }
  const size_t n = std::min(out.size(), leftover_.size());
  std::copy_n(leftover_.data(), n, out.data());
  leftover_ = leftover_.subspan(n);
  co_return util::IoResult{n, {}};
}

}  // namespace aead
