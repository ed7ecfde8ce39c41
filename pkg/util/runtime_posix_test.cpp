// The loops' descriptors are all opened when the runtime is made, never when a session first
// lands on a loop (by then the descriptors may be used up); where arrived connections are seated,
// and an accepted socket moved to another loop.
#include <gtest/gtest.h>
#include <asio/connect.hpp>
#include <asio/execution/context.hpp>
#include <asio/query.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <filesystem>

#include "pkg/util/runtime.h"
#include "pkg/util/socket_move.h"

namespace util {
namespace {

size_t openDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(Runtime, EveryLoopOpensItsDescriptorsAtStart) {
  Runtime rt{8};
  const size_t afterStart = openDescriptors();
  std::vector<std::unique_ptr<asio::steady_timer>> timers;
  for (int i = 0; i < 8; ++i) timers.push_back(std::make_unique<asio::steady_timer>(rt.NextContext()));
  EXPECT_EQ(openDescriptors(), afterStart) << "a loop opened descriptors on its first timer";
}

// A connection stays on the loop that accepted it while no other loop holds fewer sessions; a seat
// counts until it goes.
TEST(Runtime, ArrivedConnectionsSitOnTheAcceptingLoopUntilAnotherIsLessBusy) {
  Runtime rt{3};
  rt.NextContext();
  asio::io_context& second = rt.NextContext();  // not the first: a least busy loop of the lowest index is not enough
  const asio::any_io_executor accepting = second.get_executor();
  auto onAccepting = [&](const std::shared_ptr<Runtime::Seat>& seat) { return &seat->Loop() == &second; };
  auto a = rt.SeatArrived(accepting);
  EXPECT_TRUE(onAccepting(a)) << "all loops idle: the accepting one";
  auto b = rt.SeatArrived(accepting), c = rt.SeatArrived(accepting);
  EXPECT_FALSE(onAccepting(b));
  EXPECT_FALSE(onAccepting(c));
  EXPECT_NE(&b->Loop(), &c->Loop()) << "the least busy loop each time";
  auto d = rt.SeatArrived(accepting);
  EXPECT_TRUE(onAccepting(d)) << "every loop holds one: the accepting one again";
  a.reset();
  d.reset();
  b.reset();
  EXPECT_TRUE(onAccepting(rt.SeatArrived(accepting))) << "seats that went no longer count";
}

// An accepted socket handed to another loop carries the connection on, both ways.
TEST(Runtime, MovedSocketCarriesItsConnectionOnItsNewLoop) {
  asio::io_context accepting, other;
  asio::ip::tcp::acceptor listener(accepting, {asio::ip::address_v4::loopback(), 0});
  asio::ip::tcp::socket client(other);
  client.connect(listener.local_endpoint());
  asio::ip::tcp::socket accepted(accepting);
  listener.accept(accepted);

  ASSERT_FALSE(MoveSocket(accepted, asio::ip::tcp::v4(), accepting)) << "on its loop already";
  ASSERT_FALSE(MoveSocket(accepted, asio::ip::tcp::v4(), other));
  EXPECT_EQ(&asio::query(accepted.get_executor(), asio::execution::context), &other);
  std::string got(4, '\0');
  asio::async_read(accepted, asio::buffer(got), [&](std::error_code ec, size_t) {
    ASSERT_FALSE(ec);
    asio::write(accepted, asio::buffer("pong", 4));
  });
  asio::write(client, asio::buffer("ping", 4));
  other.run();
  EXPECT_EQ(got, "ping");
  std::string back(4, '\0');
  asio::read(client, asio::buffer(back));
  EXPECT_EQ(back, "pong");
}

}  // namespace
}  // namespace util
