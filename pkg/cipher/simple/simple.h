#pragma once
// The "simple" cipher kind: every byte is replaced by its entry in a 256-byte substitution table,
// every received byte by its entry in the inverse table. Stateless between bytes; adds no bytes.
#include <array>
#include <string>

#include "pkg/cipher/block.h"

namespace simple {

// Base64 text (standard alphabet, no padding) of the built-in table, a permutation of 0..255.
extern const char* const kDefaultTableKey;

struct Key {
  std::array<uint8_t, 256> table{};
  // Trims white space, decodes unpadded standard base64 of exactly 256 bytes; "invalid key"
  // otherwise, leaving the key unchanged.
  util::Error Set(std::string_view text);
  std::string Get() const;
};

class Block final : public cipher::Block {
 public:
  Block() = default;  // unkeyed prototype: only New is of use

  asio::awaitable<util::IoResult> Decrypt(std::span<uint8_t> buf) override;
  asio::awaitable<util::Error> WaitReadable() override;
  asio::awaitable<util::IoResult> Encrypt(std::span<uint8_t> buf) override;
  util::Result<std::shared_ptr<cipher::Block>> New(std::string_view key) const override;
  int SaltSize() const override { return 256; }
  int KeySize() const { return 256; }
  util::Error SetSource(std::shared_ptr<util::Conn> conn) override {
    src_ = std::move(conn);
    return {};
  }

  const Key& EncodeKey() const { return encodeKey_; }
  const Key& DecodeKey() const { return decodeKey_; }

 private:
  std::shared_ptr<util::Conn> src_;
  Key encodeKey_;
  Key decodeKey_;
};

// Registers the kind under "simple".
void RegisterKind();

}  // namespace simple
