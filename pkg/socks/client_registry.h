#pragma once
// The gateway's clients online, per token: each client gets an id unique within its token, freed
// ids are handed out again, and a token without clients is forgotten.
#include <deque>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "pkg/socks/request.h"

namespace socks {

struct Account {
  std::string Token;
  std::deque<uint32_t> idQueue;  // freed ids, at most 100
  uint32_t idOffset = 0;
  std::map<uint32_t, std::shared_ptr<ClientV1>> clients;
};

class ClientRegistry {
 public:
  // Files the client under its token with a fresh or freed id (set on the client).
  void Register(const std::shared_ptr<ClientV1>& client, const std::string& token);
  void UnRegister(const std::shared_ptr<ClientV1>& client, const std::string& token);
  // Number of tokens with clients online.
  size_t AccountCount() const;

 private:
  mutable std::shared_mutex lock_;
  std::map<std::string, Account> accounts_;
};

}  // namespace socks
