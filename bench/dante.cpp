#include "bench/dante.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace bench {
namespace {

const char* const kBinary = "/usr/sbin/danted";

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

Dante::Dante() {
  char tmpl[] = "/tmp/strell-bench-dante-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  port_ = testsupport::FreePort();
  const std::string conf = dir_ + "/danted.conf", log = dir_ + "/danted.log";
  {
    std::ofstream out(conf);
    out << "logoutput: " << log << "\n"
        << "internal: 127.0.0.1 port = " << port_ << "\n"
        << "external: 127.0.0.1\n"
        << "clientmethod: none\n"
        << "socksmethod: none\n";
    // Started as root, it does its work as nobody; otherwise as whoever started it.
    if (geteuid() == 0) out << "user.privileged: root\nuser.unprivileged: nobody\n";
    out << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
        << "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n";
  }
  // In the foreground (no -D), so that its PID is the child's.
  process_ = std::make_unique<testsupport::Process>(std::vector<std::string>{kBinary, "-f", conf});
  if (!testsupport::WaitForPort(port_)) {
    std::string why = process_->Stderr() + readAll(log);
    stop();
    throw std::runtime_error("danted did not start: " + why);
  }
}

Dante::~Dante() { stop(); }

void Dante::stop() {
  // SIGTERM lets the main process take its helper processes down with it.
  if (process_->Running()) kill(process_->Pid(), SIGTERM);
  process_->Wait(std::chrono::seconds(5));
  process_.reset();  // kills it if it is still there
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace bench
