#include "tests/support/redis_server.h"

#include <signal.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

RedisServer::RedisServer(std::string password) : password_(std::move(password)), port_(FreePort()) {
  char tmpl[] = "/tmp/strell-redis-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  dir_ = tmpl;
  std::ofstream conf(dir_ + "/redis.conf");
  conf << "bind 127.0.0.1\nport " << port_ << "\nsave \"\"\nappendonly no\ndir " << dir_
       << "\nprotected-mode yes\ndaemonize no\nlogfile \"\"\nnotify-keyspace-events \"\"\n";
  if (!password_.empty()) conf << "requirepass " << password_ << "\n";
  conf.close();
  Start();
}

RedisServer::~RedisServer() {
  Thaw();
  process_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string RedisServer::Url() const {
  return "redis://" + (password_.empty() ? "" : ":" + password_ + "@") + "127.0.0.1:" + std::to_string(port_);
}

void RedisServer::Start() {
  process_ = std::make_unique<Process>(std::vector<std::string>{"/usr/bin/redis-server", dir_ + "/redis.conf"});
  if (!WaitForPort(port_)) throw std::runtime_error("redis-server did not start: " + process_->Stdout());
}

void RedisServer::Stop() {
  Thaw();
  process_.reset();
}

void RedisServer::Freeze() {
  if (process_) kill(process_->Pid(), SIGSTOP);
}

void RedisServer::Thaw() {
  if (process_) kill(process_->Pid(), SIGCONT);
}

std::string RedisServer::Cli(const std::string& args) const {
  std::string cmd = "redis-cli -h 127.0.0.1 -p " + std::to_string(port_) + " --no-auth-warning " +
                    (password_.empty() ? "" : "-a " + password_ + " ") + args + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
  }
  return out;
}

}  // namespace testsupport
