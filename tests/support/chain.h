#pragma once
// Test support: a running strell-gateway and strell connected to it, on free loopback ports.
#include <json/json.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace testsupport {

struct ChainOptions {
  std::string acceptedToken = "token-accepted-0001";
  std::string clientToken = "token-accepted-0001";
  std::string clientTokenFile;  // when set, strell reads its token from this file instead of clientToken
  std::string openid = "user-1";
  std::vector<std::string> clientArgs;   // extra strell flags
  std::vector<std::string> gatewayArgs;  // extra strell-gateway flags
  std::map<std::string, std::string> clientEnv;
  std::map<std::string, std::string> gatewayEnv;
  bool startGateway = true;
};

class Chain {
 public:
  explicit Chain(ChainOptions options = {});
  int GatewayPort() const { return gatewayPort; }
  // Starts the gateway on the chain's gateway port (again, after it was killed) and waits until it listens.
  void StartGateway();
  int ProxyPort() const { return proxyPort; }

  int gatewayPort = 0;
  int proxyPort = 0;
  std::unique_ptr<Process> gateway;
  std::unique_ptr<Process> client;

 private:
  ChainOptions options_;
};

// The session records (one JSON object per ended session) a process has written so far.
std::vector<Json::Value> SessionRecords(const Process& p);

// Paths of the programs under test (set by the build).
std::string StrellPath();
std::string GatewayPath();

}  // namespace testsupport
