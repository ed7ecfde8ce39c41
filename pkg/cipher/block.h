#pragma once
// The cipher every tunnel byte passes through. One instance is bound to one connection and serves
// both of its directions: Decrypt reads cipher text from the connection and yields plaintext,
// Encrypt enciphers plaintext and writes it to the connection.
#include <memory>
#include <span>
#include <string_view>

#include "pkg/util/conn.h"

namespace cipher {

class Block {
 public:
  virtual ~Block() = default;
  // Reads from the bound connection; delivers up to buf.size() plaintext bytes into buf.
  virtual asio::awaitable<util::IoResult> Decrypt(std::span<uint8_t> buf) = 0;
  // Waits until Decrypt has bytes to work on, buffered or on the bound connection.
  virtual asio::awaitable<util::Error> WaitReadable() = 0;
  // Enciphers buf (possibly in place) and writes it; n is the count of plaintext bytes taken.
  virtual asio::awaitable<util::IoResult> Encrypt(std::span<uint8_t> buf) = 0;
  // A new, independent, unbound instance of the same kind with the given key.
  virtual util::Result<std::shared_ptr<Block>> New(std::string_view key) const = 0;
  virtual int SaltSize() const = 0;
  virtual util::Error SetSource(std::shared_ptr<util::Conn> conn) = 0;
};

// Stores the prototype of a cipher kind under its name, replacing an earlier one.
void Register(const std::string& name, std::shared_ptr<const Block> prototype);
// A new instance of the named kind keyed with `key`; "not found %s in ciphers" for an unknown kind.
util::Result<std::shared_ptr<Block>> Open(const std::string& name, std::string_view key);

}  // namespace cipher
