#include "pkg/tun2socks/dispatch.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "pkg/tun2socks/stack/lwip.h"

namespace tun2socks {
namespace {

// lwIP hands over accepted connections with its core lock held: handing one over never waits
// for the dispatcher's task, even when that task is not running.
TEST(TunDispath, AddNeverWaitsForTheDispatcher) {
  Config cfg;
  cfg.logger = util::NewDefaultLogger("[test] ");
  tcpip_init(nullptr, nullptr);
  std::vector<std::shared_ptr<stack::TcpConn>> conns;
  {
    stack::CoreLock core;
    for (int i = 0; i < 3; ++i) conns.push_back(stack::TcpConn::Adopt(tcp_new(), {}));
  }
  auto* dispatcher = new TunDispath(nullptr, cfg);
  auto added = std::make_shared<std::promise<void>>();
  auto done = added->get_future();
  std::thread([dispatcher, added, conns] {
    for (const auto& conn : conns) dispatcher->Add(conn);
    added->set_value();
  }).detach();
  // A dispatcher that keeps the thread waiting is left to the process.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  delete dispatcher;
}

}  // namespace
}  // namespace tun2socks
