/*
 * Writes a haproxy configuration into a fresh folder and runs the program on it as a child
 * process. The constructor returns once the port accepts a connection, and throws with the
 * captured stderr if it does not.
 */
#include "tests/support/haproxy.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

std::string HAProxy::Config(int port, const std::vector<Backend>& backends) {
  std::string c =
      "global\n"
      "  maxconn 4096\n"
      "defaults\n"
      "  mode tcp\n"
      "  timeout connect 2s\n"
      // A check answered late on a busy machine is not a gateway going down; a 503 still is, at once.
      "  timeout check 2s\n"
      "  timeout client 1h\n"
      "  timeout server 1h\n"
      "  retries 3\n"
      "  option redispatch\n"
      "frontend tunnel\n"
      "  bind 127.0.0.1:" +
      std::to_string(port) +
      "\n"
      "  default_backend gateways\n"
      "backend gateways\n"
      "  balance roundrobin\n"
      "  option httpchk GET /healthz\n"
      "  http-check expect status 200\n"
      "  default-server send-proxy-v2 check inter 200ms fall 1 rise 1\n";
  for (size_t i = 0; i < backends.size(); ++i)
    c += "  server gw" + std::to_string(i) + " 127.0.0.1:" + std::to_string(backends[i].port) + " port " +
         std::to_string(backends[i].healthPort) + "\n";
  return c;
}

HAProxy::HAProxy(const std::vector<Backend>& backends, int port) : port_(port ? port : FreePort()) {
  char tmpl[] = "/tmp/strell-haproxy-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  dir_ = tmpl;
  // The unnamed stream closes at the end of this statement, so the file is complete before haproxy
  // opens it.
  std::ofstream(dir_ + "/haproxy.cfg") << Config(port_, backends);
  // With -db haproxy stays in the foreground, so the Process object holds the pid of the program
  // itself.
  process_ =
      std::make_unique<Process>(std::vector<std::string>{"/usr/sbin/haproxy", "-db", "-f", dir_ + "/haproxy.cfg"});
  if (!WaitForPort(port_)) throw std::runtime_error("haproxy did not start: " + process_->Stderr());
}

HAProxy::~HAProxy() {
  // Stopped by hand, since members are destroyed only after this body and haproxy would outlive
  // its folder.
  process_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace testsupport
