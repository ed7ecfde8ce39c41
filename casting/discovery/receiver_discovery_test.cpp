// Discovery against a real avahi-daemon in a network namespace of the test's own.
#include "casting/discovery/receiver_discovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "casting/base/testing/log_capture.h"
#include "casting/testing/avahi_network.h"

namespace ovra {
namespace {

using casting_testing::AnnouncedService;
using casting_testing::AvahiNetwork;
using Clock = std::chrono::steady_clock;

// The name field may be filled to its last byte with no terminator, so the read is bounded by the
// field's 64 bytes.
std::string Name(const ReceiverRecord& record) { return std::string(record.name, strnlen(record.name, 64)); }
// Sixteen bytes hold the longest dotted IPv4 address, 15 characters, and its terminator.
std::string Ip(const ReceiverRecord& record) { return std::string(record.ip, strnlen(record.ip, 16)); }

// Compares one record field by field. The port is the same for every receiver, as discovery fills
// in a constant and ignores the announced one.
void ExpectRecord(const ReceiverRecord& record, const std::string& name, const std::string& ip, int32_t ft,
                  int32_t maxResolution, int32_t maxFramerate) {
  SCOPED_TRACE(name);
  EXPECT_EQ(Name(record), name);
  EXPECT_EQ(Ip(record), ip);
  EXPECT_EQ(record.port, 8188);
  EXPECT_EQ(record.ft, ft);
  EXPECT_EQ(record.max_resolution, maxResolution);
  EXPECT_EQ(record.max_framerate, maxFramerate);
  // Discovery zeroes the whole record before filling it, so the reserved bytes must reach the host
  // as zeros.
  EXPECT_TRUE(std::all_of(record.reservedName, record.reservedName + 64, [](char b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(record.reserved, record.reserved + 6, [](uint8_t b) { return b == 0; }));
}

struct Discovered {
  std::vector<ReceiverRecord> records;  // by name
  // Wall time of startServerDetecting alone, without the cost of entering the namespace.
  double seconds = 0;
};

// One discovery run on a thread inside the namespace.
Discovered Discover(AvahiNetwork& network) {
  Discovered found;
  // Delivery runs on the thread that called startServerDetecting, before that call returns, so the
  // vector needs no lock.
  ReceiverDiscovery discovery([&](const ReceiverRecord& record) { found.records.push_back(record); });
  EXPECT_TRUE(network.RunInNamespace([&] {
    const auto start = Clock::now();
    EXPECT_EQ(discovery.startServerDetecting(), 0);
    found.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  })) << network.error();
  // Answers arrive in no fixed order; sorting lets tests address records by index.
  std::sort(found.records.begin(), found.records.end(),
            [](const ReceiverRecord& a, const ReceiverRecord& b) { return Name(a) < Name(b); });
  return found;
}

// GoogleTest builds a new fixture for each test, so every test gets its own network and sees no
// services announced by another. A failed assertion in SetUp keeps the test body from running on a
// broken network.
class ReceiverDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(network_.error().empty()) << network_.error();
    ovra::LogCapture::instance().clear();
  }
  AvahiNetwork network_;
};

TEST_F(ReceiverDiscoveryTest, ReportsEachReceiverWithDeviceIdAndItsFeatures) {
  // Three services cover the full set of features, a partial set, and a missing device_id, which
  // keeps the third from being reported at all.
  ASSERT_TRUE(network_.Announce({
      {"LivingRoom-ABCDEF012345", "rx1.local", "10.77.0.1",
       {"device_id=ABCDEF012345", "ft=17", "max_resolution=2160", "max_framerate=30"}},
      {"Office-0123456789AB", "rx2.local", "10.77.0.2", {"device_id=0123456789AB", "ft=5"}},
      {"Plain-TV", "rx3.local", "10.77.0.3", {"ft=9"}},
  })) << network_.error();

  const Discovered found = Discover(network_);

  ASSERT_EQ(found.records.size(), 2u) << ovra::LogCapture::instance().dump();
  ExpectRecord(found.records[0], "LivingRoom-ABCDEF012345._ovra2._tcp.local.", "10.77.0.1", 17, 2160, 30);
  // The absent max_resolution reads as 0 and the absent max_framerate as 60.
  ExpectRecord(found.records[1], "Office-0123456789AB._ovra2._tcp.local.", "10.77.0.2", 5, 0, 60);
  EXPECT_EQ(ovra::LogCapture::instance().countContaining("Plain-TV._ovra2._tcp.local.: no device_id"), 1u)
      << ovra::LogCapture::instance().dump();
}

// DNS-SD escapes a name's spaces and dots ("Living\\032Room\\.TV"); people are shown the name itself.
TEST_F(ReceiverDiscoveryTest, NamesAreShownUnescaped) {
  ASSERT_TRUE(network_.Announce({{"Living Room.TV-0A1B2C3D4E5F", "rx1.local", "10.77.0.1", {"device_id=0A1B2C3D4E5F", "ft=3"}}}))
      << network_.error();
  Discovered found;
  ReceiverDiscovery discovery([&](const ReceiverRecord& record) { found.records.push_back(record); });
  ASSERT_TRUE(network_.RunInNamespace([&] { discovery.startServerDetecting(); })) << network_.error();
  ASSERT_EQ(found.records.size(), 1u);
  EXPECT_EQ(Name(found.records[0]), "Living Room.TV-0A1B2C3D4E5F._ovra2._tcp.local.");
  // The device_id is searched for in the escaped full name. It has only letters and digits here,
  // which escaping leaves alone, so the match still works.
  EXPECT_EQ(found.records[0].ft, 3) << "features are still matched on the service's name";
}

TEST_F(ReceiverDiscoveryTest, CutsAnEightyCharacterFullNameToSixtyFour) {
  // 44 + 12 + 5 gives an instance of 61 characters, within the 63 that DNS allows for a label; the
  // 19 characters of the service suffix bring the full name to 80.
  const std::string instance = "Conference-Room-On-The-Third-Floor-EastWing-" + std::string("0A1B2C3D4E5F") + "-main";
  const std::string fullName = instance + "._ovra2._tcp.local.";
  ASSERT_EQ(fullName.size(), 80u);
  ASSERT_TRUE(network_.Announce({{instance, "rx1.local", "10.77.0.1", {"device_id=0A1B2C3D4E5F", "ft=3"}}}))
      << network_.error();

  Discovered found;
  ReceiverDiscovery discovery([&](const ReceiverRecord& record) { found.records.push_back(record); });
  ASSERT_TRUE(network_.RunInNamespace([&] { discovery.startServerDetecting(); })) << network_.error();

  ASSERT_EQ(found.records.size(), 1u);
  // The length is given explicitly because the cut name fills all 64 bytes. The cut falls inside
  // the suffix, after "._o".
  EXPECT_EQ(std::string(found.records[0].name, 64), fullName.substr(0, 64));
  // Features are looked up by the uncut name, so shortening the shown one cannot lose them.
  EXPECT_EQ(found.records[0].ft, 3);
  // The last name is the instance part, at most 63 characters.
  EXPECT_EQ(discovery.lastName(), fullName.substr(0, 62));
}

TEST_F(ReceiverDiscoveryTest, ReturnsAfterOneQuietPeriodWithoutReceivers) {
  const Discovered found = Discover(network_);
  EXPECT_TRUE(found.records.empty());
  // With nothing announced, only the quiet period of one second plus 5 ms is waited out.
  EXPECT_GE(found.seconds, 1.0);
  // The compatibility layer wakes the browse socket about a second in without a callback: counted as an
  // answer, that wake would stretch the discovery past two seconds.
  EXPECT_LT(found.seconds, 1.8);
}

TEST_F(ReceiverDiscoveryTest, StopFromAnotherThreadWaitsForTheRunningDiscovery) {
  // Exactly one service is announced because the promise below can be set only once; a second
  // delivery would make set_value throw.
  ASSERT_TRUE(network_.Announce({{"Den-ABCDEF012345", "rx1.local", "10.77.0.1", {"device_id=ABCDEF012345"}}}))
      << network_.error();
  std::promise<Clock::time_point> delivered;
  std::future<Clock::time_point> running = delivered.get_future();
  ReceiverDiscovery discovery([&](const ReceiverRecord&) { delivered.set_value(Clock::now()); });
  // The initial -1 remains if the stopper gives up waiting for a delivery, and then fails the
  // lower bound checked at the end.
  double stopWaited = -1;  // seconds from the delivery to stopServerDetecting's return
  std::thread stopper([&] {
    // Delivery happens inside the discovery, so from here on it holds the discovery lock.
    if (running.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return;
    const Clock::time_point deliveredAt = running.get();
    // Blocks on the discovery lock until startServerDetecting returns on the other thread.
    discovery.stopServerDetecting();
    stopWaited = std::chrono::duration<double>(Clock::now() - deliveredAt).count();
  });
  ASSERT_TRUE(network_.RunInNamespace([&] { discovery.startServerDetecting(); })) << network_.error();
  // The join also makes the stopper's write to stopWaited visible here, as the variable has no
  // lock of its own.
  stopper.join();
  // The discovery ends no sooner than a quiet period after its last callback, the delivery.
  EXPECT_GE(stopWaited, 1.0);
  EXPECT_EQ(ovra::LogCapture::instance().countContaining("stopServerDetecting now"), 1u);
}

// Uses no fixture, since it needs the daemon to be out of reach.
TEST(ReceiverDiscoveryWithoutDaemon, ReturnsAtOnceWithTheFailure) {
  // A bus nobody listens on: the browse fails at once, and the caller hears so rather than an empty network.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/receiver-discovery-bus", 1);
  ovra::LogCapture::instance().clear();
  size_t reported = 0;
  ReceiverDiscovery discovery([&](const ReceiverRecord&) { ++reported; });
  const auto start = Clock::now();
  EXPECT_NE(discovery.startServerDetecting(), 0);
  // Half a second is well under the quiet period, so passing shows that the wait loop was not
  // entered.
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 0.5);
  EXPECT_EQ(reported, 0u);
  EXPECT_EQ(ovra::LogCapture::instance().countContaining("browse failed"), 1u) << ovra::LogCapture::instance().dump();
}

// Odd announcements: each yields its defined record, or none, and a log line.
TEST_F(ReceiverDiscoveryTest, OddAnnouncementsGiveDefinedRecordsAndLogLines) {
  // The three expected numbers are compared only when reported is true; for the other cases they
  // are placeholders.
  struct Case {
    AnnouncedService service;
    bool reported;
    int32_t ft, maxResolution, maxFramerate;
    const char* logged;  // part of a log line, or nullptr
  };
  // A value that is present but unusable gives 0, while an absent one gives its default:
  // max_framerate=fast yields 0, but leaving it out yields 60. A device_id must have exactly 12
  // characters, so 4 and 13 are both refused.
  const Case cases[] = {
      {{"NotNumbers-AAAAAAAAAAA1", "rx1.local", "10.77.0.1",
        {"device_id=AAAAAAAAAAA1", "ft=abc", "max_resolution=high", "max_framerate=fast"}},
       true, 0, 0, 0, "ft is not a number"},
      {{"OutOfRange-AAAAAAAAAAA2", "rx2.local", "10.77.0.2",
        {"device_id=AAAAAAAAAAA2", "ft=99999999999", "max_resolution=4096", "max_framerate=4294967296"}},
       true, 0, 4096, 0, "max_framerate out of range"},
      {{"Missing-AAAAAAAAAAA3", "rx3.local", "10.77.0.3", {"device_id=AAAAAAAAAAA3"}}, true, 0, 0, 60, nullptr},
      {{"ShortId-AAAA", "rx4.local", "10.77.0.4", {"device_id=AAAA", "ft=1"}}, false, 0, 0, 0,
       "device_id of 4 characters"},
      {{"LongId-AAAAAAAAAAAAA", "rx5.local", "10.77.0.5", {"device_id=AAAAAAAAAAAAA"}}, false, 0, 0, 0,
       "device_id of 13 characters"},
      {{"NoAddress-AAAAAAAAAAA6", "rx6.local", "", {"device_id=AAAAAAAAAAA6"}}, false, 0, 0, 0,
       "resolve of NoAddress-AAAAAAAAAAA6 got no answer"},  // avahi resolves the address with the service
  };
  std::vector<AnnouncedService> services;
  // All cases are announced together, so one run also shows that a bad announcement does not
  // disturb its neighbours.
  for (const Case& c : cases) services.push_back(c.service);
  ASSERT_TRUE(network_.Announce(services)) << network_.error();

  const Discovered found = Discover(network_);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.service.instance);
    const std::string fullName = c.service.instance + "._ovra2._tcp.local.";
    // Looked up by name, not by index, because some cases must have no record.
    const auto record = std::find_if(found.records.begin(), found.records.end(),
                                     [&](const ReceiverRecord& r) { return Name(r) == fullName; });
    // Has to be fatal: the next line dereferences the iterator, which is the end iterator when an
    // expected record is missing.
    ASSERT_EQ(record != found.records.end(), c.reported);
    if (c.reported) ExpectRecord(*record, fullName, c.service.address, c.ft, c.maxResolution, c.maxFramerate);
    if (c.logged) {
      EXPECT_GE(ovra::LogCapture::instance().countContaining(c.logged), 1u) << ovra::LogCapture::instance().dump();
    }
  }
  // Catches extra records that the search by name would miss, such as a duplicate.
  EXPECT_EQ(found.records.size(), 3u);
}

TEST_F(ReceiverDiscoveryTest, ReportsAHundredReceiversAtOnce) {
  std::vector<AnnouncedService> services;
  // Even with a resolve and an address query open for every service at once, 1 + 100 + 100 = 201
  // operations stay below kMaxPendingOperations, which is 256.
  for (int i = 0; i < 100; ++i) {
    char id[32];  // 12 characters for the numbers used
    // Zero padding gives equal lengths, so no id is contained in another: 7 becomes RX0000000007.
    // Features are matched by searching for the id in the name, where RX1 would also be found in
    // RX10.
    std::snprintf(id, sizeof id, "RX%010d", i);
    services.push_back({std::string("Screen-") + id, "rx" + std::to_string(i) + ".local",
                        "10.77.1." + std::to_string(i + 1), {std::string("device_id=") + id, "ft=" + std::to_string(i)}});
  }
  ASSERT_TRUE(network_.Announce(services, std::chrono::seconds(120))) << network_.error();

  const Discovered found = Discover(network_);

  ASSERT_EQ(found.records.size(), 100u) << ovra::LogCapture::instance().dump();
  for (int i = 0; i < 100; ++i) {
    const ReceiverRecord& record = found.records[static_cast<size_t>(i)];  // names sort like the numbers
    EXPECT_EQ(Ip(record), "10.77.1." + std::to_string(i + 1));
    // ft carries the service's own number, so a feature taken from another receiver would show.
    EXPECT_EQ(record.ft, i);
  }
}

}  // namespace
}  // namespace ovra
