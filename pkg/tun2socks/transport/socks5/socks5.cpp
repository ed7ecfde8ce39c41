#include "pkg/tun2socks/transport/socks5/socks5.h"

#include <array>

namespace socks5 {

std::string Reply::String() const {
  static const char* const texts[] = {"succeeded",
                                      "general SOCKS server failure",
                                      "connection not allowed by ruleset",
                                      "network unreachable",
                                      "host unreachable",
                                      "connection refused",
                                      "TTL expired",
                                      "command not supported",
                                      "address type not supported"};
  return code < std::size(texts) ? texts[code] : "unassigned";
}

namespace {

asio::awaitable<util::Error> writeAll(util::Conn& rw, std::vector<uint8_t> bytes) {
  co_return (co_await rw.Write(bytes)).err;
}

asio::awaitable<util::Error> readFull(util::Conn& r, std::span<uint8_t> buf) {
  co_return (co_await util::ReadFull(r, buf)).err;
}

}  // namespace

asio::awaitable<util::Result<Addr>> ReadAddr(util::Conn& r, std::span<uint8_t> b) {
  if (b.size() < MaxAddrLen) co_return util::Result<Addr>{{}, util::Error::New("short buffer")};
  if (auto err = co_await readFull(r, b.subspan(0, 1))) co_return util::Result<Addr>{{}, err};
  size_t total = 0;
  switch (b[0]) {
    case AtypIPv4:
      total = 7;
      break;
    case AtypIPv6:
      total = 19;
      break;
    case AtypDomainName:
      if (auto err = co_await readFull(r, b.subspan(1, 1))) co_return util::Result<Addr>{{}, err};
      total = size_t{b[1]} + 4;
      break;
    default:
      co_return util::Result<Addr>{{}, util::Error::New("invalid address type")};
  }
  size_t have = b[0] == AtypDomainName ? 2 : 1;
  if (auto err = co_await readFull(r, b.subspan(have, total - have))) co_return util::Result<Addr>{{}, err};
  co_return util::Result<Addr>{Addr(b.begin(), b.begin() + static_cast<long>(total)), {}};
}

asio::awaitable<util::Result<Addr>> ClientHandshake(util::Conn& rw, const Addr& addr, uint8_t command,
                                                     const std::optional<User>& user) {
  using R = util::Result<Addr>;
  uint8_t method = user ? 0x02 : 0x00;
  std::vector<uint8_t> greeting{0x05, 0x01, method};
  if (auto err = co_await writeAll(rw, std::move(greeting))) co_return R{{}, err};
  std::array<uint8_t, MaxAddrLen> buf{};
  if (auto err = co_await readFull(rw, std::span(buf.data(), 2))) co_return R{{}, err};
  if (buf[0] != 0x05) co_return R{{}, util::Error::New("socks version mismatched")};

  if (buf[1] == 0x02) {
    if (!user) co_return R{{}, util::Error::New("auth required")};
    size_t len = 3 + user->Username.size() + user->Password.size();
    if (len >= 256 || user->Username.size() > 255 || user->Password.size() > 255)
      co_return R{{}, util::Error::New("auth message too long")};
    std::vector<uint8_t> auth{0x01, static_cast<uint8_t>(user->Username.size())};
    auth.insert(auth.end(), user->Username.begin(), user->Username.end());
    auth.push_back(static_cast<uint8_t>(user->Password.size()));
    auth.insert(auth.end(), user->Password.begin(), user->Password.end());
    if (auto err = co_await writeAll(rw, std::move(auth))) co_return R{{}, err};
    if (auto err = co_await readFull(rw, std::span(buf.data(), 2))) co_return R{{}, err};
    if (buf[1] != 0x00) co_return R{{}, util::Error::New("rejected username/password")};
  } else if (buf[1] != 0x00) {
    co_return R{{}, util::Error::New("unsupported method")};
  }

  std::vector<uint8_t> request{0x05, command, 0x00};
  request.insert(request.end(), addr.begin(), addr.end());
  if (auto err = co_await writeAll(rw, std::move(request))) co_return R{{}, err};
  if (auto err = co_await readFull(rw, std::span(buf.data(), 3))) co_return R{{}, err};
  if (Reply rep{buf[1]}; rep.code != 0)
    co_return R{{}, util::Error::Format("0x%02x: %s", rep.code, rep.String().c_str())};
  co_return co_await ReadAddr(rw, buf);
}

}  // namespace socks5
