#pragma once
// Errors the gateway answers with an HTML page instead of a bare reply code: the page goes back as
// an HTTP response from an in-memory connection that stands in for the target.
#include <mutex>
#include <string>

#include "pkg/socks/conn.h"

namespace socks {

struct WebError : util::ErrorDetail {
  std::string Html;
  std::string Host;
  std::string Msg;
  void SetHost(std::string host) { Host = std::move(host); }
};
util::Error NewWebError(std::string msg, std::string html);

// The whole HTTP response that carries `html`.
std::string ErrorPageResponse(const std::string& html);

// A connection that reads back what was written into it and then reports end of stream.
class MemConn : public Conn {
 public:
  explicit MemConn(std::string initial = "");
  asio::awaitable<util::IoResult> Read(std::span<uint8_t> buf) override;
  asio::awaitable<util::IoResult> Write(std::span<uint8_t> buf) override;
  void Close() override {}
  std::optional<asio::ip::tcp::endpoint> LocalAddr() const override;
  std::optional<asio::ip::tcp::endpoint> RemoteAddr() const override;
  void SetReadDeadline(util::Deadline) override {}
  std::shared_ptr<util::Conn> rawConn() override { return nullptr; }

 private:
  std::mutex mu_;
  std::string buf_;
};

}  // namespace socks
