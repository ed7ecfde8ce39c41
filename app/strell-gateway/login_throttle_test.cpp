#include "app/strell-gateway/login_throttle.h"

#include <gtest/gtest.h>

namespace gateway {
namespace {

using namespace std::chrono_literals;
using asio::ip::make_address;

struct ThrottleFixture : ::testing::Test {
  util::Clock::time_point now = util::Clock::time_point() + 1h;
  FailureThrottle throttle{
      FailureThrottle::Settings{.freeFailures = 3, .firstWait = 1s, .longestWait = 8s, .memory = 10min, .sources = 4},
      [this] { return now; }};
  // Fails `n` logins from `source`, each when it is admitted.
  void failAdmitted(const char* source, int n) {
    for (int i = 0; i < n; ++i) {
      while (!throttle.Admit(make_address(source))) now += 100ms;
      throttle.Failed(make_address(source));
    }
  }
};

TEST_F(ThrottleFixture, WaitsGrowAfterTheFreeFailuresAndStayWithTheSource) {
  failAdmitted("192.0.2.1", 3);
  EXPECT_TRUE(throttle.Admit(make_address("192.0.2.1"))) << "three failures are free";
  const util::Clock::duration expectedWaits[] = {1s, 2s, 4s, 8s, 8s};
  for (auto wait : expectedWaits) {
    throttle.Failed(make_address("192.0.2.1"));
    now += wait - 1ms;
    EXPECT_FALSE(throttle.Admit(make_address("192.0.2.1")));
    EXPECT_FALSE(throttle.Admit(make_address("::ffff:192.0.2.1"))) << "the same address, IPv4-mapped";
    EXPECT_TRUE(throttle.Admit(make_address("192.0.2.2"))) << "another address is never slowed";
    now += 1ms;
    EXPECT_TRUE(throttle.Admit(make_address("192.0.2.1")));
  }
  throttle.Succeeded(make_address("192.0.2.1"));
  throttle.Failed(make_address("192.0.2.1"));
  EXPECT_TRUE(throttle.Admit(make_address("192.0.2.1"))) << "a good login starts the count afresh";
}

// The fleet's count of a source's failures, when larger than this gateway's, sets the wait; a
// smaller one changes nothing.
TEST_F(ThrottleFixture, FleetCountOfFailuresSetsTheWait) {
  struct Case {
    const char* name;
    int localFailures, fleetFailures;
    util::Clock::duration wait;  // 0: admitted at once
  };
  const Case cases[] = {
      {"within the free failures", 1, 3, 0s},
      {"just past them", 1, 4, 1s},
      {"further past", 0, 6, 4s},
      {"smaller than the local count", 5, 2, 2s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = make_address("198.51.100.7");
    throttle.Succeeded(source);
    for (int i = 0; i < c.localFailures; ++i) throttle.Failed(source);
    throttle.FleetFailed(source, c.fleetFailures);
    EXPECT_EQ(throttle.Admit(source), c.wait == 0s);
    now += c.wait;
    EXPECT_TRUE(throttle.Admit(source));
    now += 10min + 1s;  // every case starts with the source forgotten
  }
}

TEST_F(ThrottleFixture, ForgetsQuietSourcesAndBoundsWhatItHolds) {
  failAdmitted("192.0.2.1", 4);
  EXPECT_FALSE(throttle.Admit(make_address("192.0.2.1")));
  now += 11min;
  EXPECT_TRUE(throttle.Admit(make_address("192.0.2.1"))) << "forgotten after a quiet spell";
  throttle.Failed(make_address("192.0.2.1"));
  EXPECT_TRUE(throttle.Admit(make_address("192.0.2.1"))) << "and its count starts again";

  // One IPv6 host holds a /64: its addresses share one record.
  failAdmitted("2001:db8:0:1::1", 3);
  throttle.Failed(make_address("2001:db8:0:1::ffff"));
  EXPECT_FALSE(throttle.Admit(make_address("2001:db8:0:1::2")));
  EXPECT_TRUE(throttle.Admit(make_address("2001:db8:0:2::1")));

  // Four sources at most: a fifth is not tracked until old ones are forgotten.
  failAdmitted("192.0.2.3", 1);
  failAdmitted("192.0.2.4", 1);
  failAdmitted("192.0.2.5", 4);
  EXPECT_TRUE(throttle.Admit(make_address("192.0.2.5"))) << "over the cap";
  now += 11min;
  failAdmitted("192.0.2.5", 4);
  EXPECT_FALSE(throttle.Admit(make_address("192.0.2.5"))) << "tracked once the others expired";
}

}  // namespace
}  // namespace gateway
