/*
 * Launches a gateway and a client as child processes and turns a process's log into JSON records.
 * The constructor picks both ports before anything starts, since each command line needs them,
 * then brings up the gateway and after it the client that connects to it. Each start blocks until
 * a known log line appears and throws with the captured stderr when it does not. Ports and options
 * stay in the object, so StartGateway can run again on the same port.
 */
#include "tests/support/chain.h"

#include <stdexcept>

namespace testsupport {

std::vector<Json::Value> SessionRecords(const Process& p) {
  std::vector<Json::Value> out;
  // A failed session's record is written at warn.
  for (const auto& line : p.StderrLines("] {")) {
    if (line.find("[info] {") == std::string::npos && line.find("[warn] {") == std::string::npos) continue;
    Json::Value record;
    Json::Reader().parse(line.substr(line.find('{')), record);
    out.push_back(record);
  }
  return out;
}

std::string StrellPath() { return STRELL_BIN; }
std::string GatewayPath() { return GATEWAY_BIN; }

Chain::Chain(ChainOptions o) : options_(std::move(o)) {
  gatewayPort = FreePort();
  proxyPort = FreePort();
  if (options_.startGateway) StartGateway();
  const ChainOptions& c = options_;
  std::vector<std::string> args = {StrellPath(),
                                   "-o",
                                   c.openid,
                                   "-r",
                                   "127.0.0.1:" + std::to_string(gatewayPort),
                                   "-l",
                                   "127.0.0.1:" + std::to_string(proxyPort)};
  if (c.clientTokenFile.empty())
    args.insert(args.end(), {"-t", c.clientToken});
  else
    args.insert(args.end(), {"--token-file", c.clientTokenFile});
  args.insert(args.end(), c.clientArgs.begin(), c.clientArgs.end());
  client = std::make_unique<Process>(args, c.clientEnv);
  if (!client->WaitForStderr("local listen addr"))
    throw std::runtime_error("strell did not start: " + client->Stderr());
}

void Chain::StartGateway() {
  std::vector<std::string> args = {GatewayPath(), "--listen", "127.0.0.1:" + std::to_string(gatewayPort),
                                   "--stats-interval", "0"};
  args.insert(args.end(), options_.gatewayArgs.begin(), options_.gatewayArgs.end());
  auto env = options_.gatewayEnv;
  // Set after the copy, so acceptedToken wins over an entry of the same name in gatewayEnv.
  env["strell_gateway_tokens"] = options_.acceptedToken;
  // The new process is spawned before the assignment destroys the old Process object, so a gateway
  // that is still running would hold the port: it has to be dead before a restart.
  gateway = std::make_unique<Process>(args, env);
  // Wait for the log line, not a probe connection: a probe would be a session of its own.
  if (!gateway->WaitForStderr("Embeded socks5 server start"))
    throw std::runtime_error("gateway did not start: " + gateway->Stderr());
}

}  // namespace testsupport
