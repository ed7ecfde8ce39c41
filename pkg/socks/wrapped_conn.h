#pragma once
// The connection wrappers of a session: one passes bytes straight through, the other routes them
// through the session's current cipher.
#include <functional>

#include "pkg/cipher/block.h"
#include "pkg/socks/conn.h"

namespace socks {

// What both wrappers pass straight to the network connection: closing, addresses, deadlines.
class WrappedConn : public Conn {
 public:
  explicit WrappedConn(std::shared_ptr<util::Conn> raw) : raw_(std::move(raw)) {}
  void Close() override { raw_->Close(); }
  void CloseWrite() override { raw_->CloseWrite(); }
  void Abort() override { raw_->Abort(); }
  std::optional<asio::ip::tcp::endpoint> LocalAddr() const override { return raw_->LocalAddr(); }
  std::optional<asio::ip::tcp::endpoint> RemoteAddr() const override { return raw_->RemoteAddr(); }
  void SetReadDeadline(util::Deadline d) override { raw_->SetReadDeadline(d); }
  std::shared_ptr<util::Conn> rawConn() override { return raw_; }

 protected:
  std::shared_ptr<util::Conn> raw_;
};

class PlainConn : public WrappedConn {
 public:
  using WrappedConn::WrappedConn;
  asio::awaitable<util::IoResult> Read(std::span<uint8_t> buf) override { return raw_->Read(buf); }
  asio::awaitable<util::Error> WaitReadable() override { return raw_->WaitReadable(); }
  asio::awaitable<util::IoResult> Write(std::span<uint8_t> buf) override { return raw_->Write(buf); }
};

// Reads decipher and writes encipher with the cipher `current` returns at each call, so a switch
// takes effect at the next call while a write already under way completes with its instance.
class CipherConn : public WrappedConn {
 public:
  using CipherSource = std::function<std::shared_ptr<cipher::Block>()>;
  CipherConn(std::shared_ptr<util::Conn> raw, CipherSource current) : WrappedConn(std::move(raw)), current_(std::move(current)) {}

  asio::awaitable<util::IoResult> Read(std::span<uint8_t> buf) override {
    auto block = current_();
    co_return co_await block->Decrypt(buf);
  }
  asio::awaitable<util::Error> WaitReadable() override {
    auto block = current_();
    co_return co_await block->WaitReadable();
  }
  asio::awaitable<util::IoResult> Write(std::span<uint8_t> buf) override {
    auto block = current_();
    co_return co_await block->Encrypt(buf);
  }

 private:
  CipherSource current_;
};

}  // namespace socks
