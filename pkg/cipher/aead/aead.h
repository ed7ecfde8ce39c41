#pragma once
// The "aead" cipher kind: each direction of the connection becomes an authenticated stream, a
// random 32-byte salt in clear and then sealed chunks (ChaCha20-Poly1305) under a subkey that
// HKDF-SHA1 derives from the 32-byte pre-shared key and that salt. Salts this process sends and
// receives are remembered by the salt filter, and a received salt the filter knows is refused.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "pkg/cipher/aead/salt_filter.h"
#include "pkg/cipher/aead/stream.h"
#include "pkg/cipher/block.h"

namespace aead {

constexpr size_t kKeySize = 32;
// The HKDF info of every subkey; both ends of a tunnel must use the same text.
inline constexpr std::string_view kSubkeyInfo = "strell-subkey-v1";
static_assert(kSubkeyInfo.size() == 16);

// A received salt that this process has sent or received before.
extern const util::Error ErrRepeatedSalt;

class Block final : public cipher::Block {
 public:
  // Gives the filter in force when a direction is set up; null means none.
  using SaltFilterSource = std::function<BloomRing*()>;
  // Asked about a received salt the local filter took as new, e.g. a filter shared with other
  // processes: ErrRepeatedSalt when it was seen there, another error when it cannot be vouched for.
  using SaltClaim = std::function<asio::awaitable<util::Error>(std::span<const uint8_t> salt)>;

  // An unkeyed prototype: only New is of use. Instances it makes use `saltFilter` and `claim`.
  explicit Block(SaltFilterSource saltFilter = ProcessSaltFilter, SaltClaim claim = {})
      : saltFilter_(std::move(saltFilter)), claim_(std::move(claim)) {}

  asio::awaitable<util::IoResult> Decrypt(std::span<uint8_t> buf) override;
  asio::awaitable<util::Error> WaitReadable() override;
  asio::awaitable<util::IoResult> Encrypt(std::span<uint8_t> buf) override;
  // The key text is used as it is: exactly 32 bytes, else "key size error: need 32 bytes".
  util::Result<std::shared_ptr<cipher::Block>> New(std::string_view key) const override;
  int SaltSize() const override { return static_cast<int>(std::max<size_t>(16, psk_.size())); }
  util::Error SetSource(std::shared_ptr<util::Conn> conn) override {
    src_ = std::move(conn);
    return {};
  }

 private:
  // The ChaCha20-Poly1305 instance of the subkey that the salt gives.
  util::Result<std::unique_ptr<ChaCha20Poly1305>> aeadFor(std::span<const uint8_t> salt) const;

  std::string psk_;
  std::shared_ptr<util::Conn> src_;
  std::unique_ptr<reader> r_;  // absent until the first Decrypt
  std::unique_ptr<writer> w_;  // absent until the first Encrypt
  SaltFilterSource saltFilter_;
  SaltClaim claim_;
};

// Registers the kind under "aead".
void RegisterKind();

}  // namespace aead
