#pragma once
// The bytes of the tunnel handshake and the operations that read and write them.
#include <span>
#include <string>

#include "pkg/socks/conn.h"
#include "pkg/socks/request.h"

namespace socks {

struct AuthInfo {
  std::string Token;
  int Version = 0;
  std::string Openid;
  std::string LogId;  // 32 lower-case hexadecimal characters
};

class baseSession;

// Stateless; every session owns one.
class protocolV5 {
 public:
  using Result = asio::awaitable<util::Error>;

  // M1: version byte 1, 16 log-identifier bytes, token and open identifier with 32-bit lengths.
  Result SendAuth(util::Conn& conn, int version, const std::string& token, const std::string& openid,
                  std::span<const uint8_t> logId) const;
  asio::awaitable<util::Result<AuthInfo>> Identify(util::Conn& conn) const;
  // M5 as read by the client: success, or the gateway's reason text as the error.
  Result AuthCheck(util::Conn& conn) const;
  Result SendReplyAuthSucc(util::Conn& conn) const;
  Result SendReplyAuthFailed(util::Conn& conn, const util::Error& err) const;
  Result Version(util::Conn& conn) const;
  Result ReadMethods(baseSession& session) const;
  Result NoSocks5Auth(baseSession& session) const;
  asio::awaitable<util::Result<ReplyMethod>> ReadMethodReply(util::Conn& conn) const;
  Request NewRequest(util::Conn& conn) const;
  Result ParseRequestHeader(util::Conn& conn, Request& request) const;
  Result SendReply(util::Conn& conn, uint8_t rep, const std::optional<AddrSpec>& addr) const;
  asio::awaitable<util::Result<std::shared_ptr<ClientV1>>> NewClient(baseSession& session) const;

  // Encodings, exposed for tests and for callers that batch writes.
  static std::vector<uint8_t> EncodeAuth(const std::string& token, const std::string& openid,
                                         std::span<const uint8_t> logId);
  static util::Result<std::vector<uint8_t>> EncodeReply(uint8_t rep, const std::optional<AddrSpec>& addr);
  // The greeting (no authentication) and a CONNECT to `addr`, as an application sends them.
  static std::vector<uint8_t> EncodeConnect(const AddrSpec& addr);
  static asio::awaitable<util::Result<AddrSpec>> readAddrSpec(util::Conn& conn);
};

// Lower-case hexadecimal text of bytes.
std::string HexText(std::span<const uint8_t> bytes);
// "[1 7]": bytes as decimal numbers in square brackets.
std::string ByteList(std::span<const uint8_t> bytes);

}  // namespace socks
