#pragma once
#include <any>
#include <map>
#include <memory>
#include <string>

#include "pkg/socks/socks_address.h"
#include "pkg/util/error.h"

namespace socks {

class Session;
struct ClientV1;

// Free-form values that policies pass along with a request.
struct Context {
  std::map<std::string, std::string> values;
};

// One SOCKS5 request or reply as parsed.
struct Request {
  util::Error Err;  // an authenticator's verdict other than an authentication failure
  Context Ctx;
  std::shared_ptr<ClientV1> Client;
  std::map<std::string, std::any> data;
  uint8_t version = 0;
  uint8_t command = 0;  // CMD of a request; on the client, REP of a reply
  AddrSpec DestAddr;
  std::optional<AddrSpec> RemoteAddr;
  AddrSpec realDestAddr;
  std::optional<AddrSpec> bindAddr;
  Session* session = nullptr;

  void Set(const std::string& key, std::any value) { data[key] = std::move(value); }
  std::any Get(const std::string& key) const {
    auto it = data.find(key);
    return it == data.end() ? std::any{} : it->second;
  }
  uint8_t Command() const { return command; }
};

// The identified client of a gateway session.
struct ClientV1 {
  std::string Token, Openid, LogId;
  int Version = 0;
  std::string Hostname;
  std::string Uuid;
  uint32_t id = 0;
  Session* sess = nullptr;
};

// The method selection reply of a SOCKS5 server.
struct ReplyMethod {
  uint8_t Version = 0;
  uint8_t Method = 0;
};

}  // namespace socks
