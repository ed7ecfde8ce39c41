#include "pkg/cipher/aead/aead.h"

namespace aead {

const util::Error ErrRepeatedSalt = util::Error::New("repeated salt detected");

namespace {
constexpr size_t kSaltSize = 32;
using Salt = std::array<uint8_t, kSaltSize>;

std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
}  // namespace

util::Result<std::shared_ptr<cipher::Block>> Block::New(std::string_view key) const {
  if (key.size() != kKeySize) {
    return {nullptr, util::Error::Format("key size error: need %d bytes", static_cast<int>(kKeySize))};
  }
  auto block = std::make_shared<Block>(saltFilter_, claim_);
  block->psk_ = std::string(key);
  return {block, {}};
}

util::Result<std::unique_ptr<ChaCha20Poly1305>> Block::aeadFor(std::span<const uint8_t> salt) const {
  std::array<uint8_t, kKeySize> subkey;
  if (util::Error err = HkdfSha1(bytesOf(psk_), salt, bytesOf(kSubkeyInfo), subkey)) return {nullptr, err};
  return ChaCha20Poly1305::New(subkey);
}

asio::awaitable<util::IoResult> Block::Encrypt(std::span<uint8_t> buf) {
  if (!w_) {
    Salt salt;
    if (util::Error err = RandomBytes(salt)) co_return util::IoResult{0, err};
    auto aead = aeadFor(salt);
    if (aead.err) co_return util::IoResult{0, aead.err};
    // Recorded before it is sent: the peer's echo of it may be read on another thread while the
    // write is still completing. A salt recorded for a write that then fails is never drawn again.
    if (BloomRing* filter = saltFilter_()) filter->Add(salt);
    Salt wire = salt;  // a connection may change what it writes
    if (util::IoResult w = co_await src_->Write(wire); w.err) co_return util::IoResult{0, w.err};
    w_ = std::make_unique<writer>(src_, std::move(aead.value));
  }
  co_return co_await w_->Write(buf);
}

asio::awaitable<util::IoResult> Block::Decrypt(std::span<uint8_t> buf) {
  if (!r_) {
    Salt salt;
    if (util::IoResult r = co_await util::ReadFull(*src_, salt); r.err) co_return util::IoResult{0, r.err};
    auto aead = aeadFor(salt);
    if (aead.err) co_return util::IoResult{0, aead.err};
    // A salt is new for every honest stream: one seen before, sent or received, is a replay or a
    // reflection.
    if (BloomRing* filter = saltFilter_(); filter && filter->TestAndAdd(salt))
      co_return util::IoResult{0, ErrRepeatedSalt};
    if (claim_) {
      if (util::Error err = co_await claim_(salt)) co_return util::IoResult{0, err};
    }
    r_ = std::make_unique<reader>(src_, std::move(aead.value));
  }
  co_return co_await r_->Read(buf);
}

asio::awaitable<util::Error> Block::WaitReadable() {
  if (r_ && r_->Ready()) co_return util::Error();
  co_return co_await src_->WaitReadable();
}

void RegisterKind() { cipher::Register("aead", std::make_shared<const Block>()); }

}  // namespace aead
