#pragma once
// Proxiers the captured connections are dialled through.
#include <memory>

#include "pkg/tun2socks/metadata.h"
#include "pkg/util/dial.h"

namespace tun2socks {

class Proxier {
 public:
  virtual ~Proxier() = default;
  virtual std::string Addr() const = 0;
  virtual std::string Proto() const = 0;
  // Opens a connection to the proxy on `executor` that reaches `metadata`'s destination.
  virtual asio::awaitable<util::Result<std::shared_ptr<util::TcpConn>>> DialContext(
      asio::any_io_executor executor, const Metadata& metadata, util::Clock::duration timeout) = 0;
};

class Proxy : public Proxier {
 public:
  Proxy(std::string addr, std::string proto) : addr_(std::move(addr)), proto_(std::move(proto)) {}
  std::string Addr() const override { return addr_; }
  std::string Proto() const override { return proto_; }
  asio::awaitable<util::Result<std::shared_ptr<util::TcpConn>>> DialContext(asio::any_io_executor, const Metadata&,
                                                                            util::Clock::duration) override;

 protected:
  std::string addr_, proto_;
};

class Socks5 final : public Proxy {
 public:
  explicit Socks5(std::string addr) : Proxy(std::move(addr), "socks5") {}
  asio::awaitable<util::Result<std::shared_ptr<util::TcpConn>>> DialContext(asio::any_io_executor executor,
                                                                            const Metadata& metadata,
                                                                            util::Clock::duration timeout) override;
};

// "socks5://host:port" (scheme in any case) to its proxier; other schemes are refused.
util::Result<std::shared_ptr<Proxier>> parseProxy(const std::string& s);

}  // namespace tun2socks
