#include "tests/support/chain.h"

#include <stdexcept>

namespace testsupport {

std::vector<Json::Value> SessionRecords(const Process& p) {
  std::vector<Json::Value> out;
  for (const auto& line : p.StderrLines("[info] {")) {
    Json::Value record;
    Json::Reader().parse(line.substr(line.find('{')), record);
    out.push_back(record);
  }
  return out;
}

std::string StrellPath() { return STRELL_BIN; }
std::string GatewayPath() { return GATEWAY_BIN; }

Chain::Chain(ChainOptions o) {
  gatewayPort = FreePort();
  proxyPort = FreePort();
  if (o.startGateway) {
    std::vector<std::string> args = {GatewayPath(), "--listen", "127.0.0.1:" + std::to_string(gatewayPort),
                                     "--stats-interval", "0"};
    args.insert(args.end(), o.gatewayArgs.begin(), o.gatewayArgs.end());
    auto env = o.gatewayEnv;
    env["strell_gateway_tokens"] = o.acceptedToken;
    gateway = std::make_unique<Process>(args, env);
    // Wait for the log line, not a probe connection: a probe would be a session of its own.
    if (!gateway->WaitForStderr("Embeded socks5 server start")) throw std::runtime_error("gateway did not start: " + gateway->Stderr());
  }
  std::vector<std::string> args = {StrellPath(), "-t", o.clientToken, "-o", o.openid,
                                   "-r", "127.0.0.1:" + std::to_string(gatewayPort),
                                   "-l", "127.0.0.1:" + std::to_string(proxyPort)};
  args.insert(args.end(), o.clientArgs.begin(), o.clientArgs.end());
  client = std::make_unique<Process>(args, o.clientEnv);
  if (!client->WaitForStderr("local listen addr")) throw std::runtime_error("strell did not start: " + client->Stderr());
}

}  // namespace testsupport
