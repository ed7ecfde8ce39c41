// libovmDNSResponder.so: its one export, and what it reports with and without a reachable avahi-daemon.
#include "casting/platform/mdns_responder/ovm_dns_responder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "casting/base/testing/log_capture.h"
#include "casting/testing/avahi_network.h"
#include "casting/testing/exported_symbols.h"

namespace {

// Whole sets are compared, so an additional export fails the test just as a missing one does. The
// plain name matches because the function is declared extern "C".
TEST(OvmDnsResponder, ExportsOnlyStartOvBonjourService) {
  const auto symbols = casting_testing::ExportedSymbols(OVM_DNS_RESPONDER_LIBRARY);
  ASSERT_TRUE(symbols.has_value());
  EXPECT_EQ(*symbols, std::set<std::string>{"StartOvBonjourService"});
}

TEST(OvmDnsResponder, ReportsAReachableDaemon) {
  casting_testing::AvahiNetwork network;
  ASSERT_TRUE(network.error().empty()) << network.error();
  ovra::LogCapture::instance().clear();
  // Starts at a value other than success, so that 0 can only come from the call inside the
  // namespace.
  int result = -1;
  ASSERT_TRUE(network.RunInNamespace([&] { result = StartOvBonjourService(); })) << network.error();
  EXPECT_EQ(result, 0);
  // The failure message contains this text too, so it is the result of 0 above that tells the two
  // outcomes apart.
  EXPECT_EQ(ovra::LogCapture::instance().countContaining("DNS-SD service reachable"), 1u) << ovra::LogCapture::instance().dump();
}

TEST(OvmDnsResponder, ReportsAMissingDaemon) {
  // Points D-Bus at a socket that does not exist, replacing any address already set. The variable
  // stays set in this process after the test.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/ovm-dns-responder-bus", 1);
  ovra::LogCapture::instance().clear();
  EXPECT_NE(StartOvBonjourService(), 0);
  EXPECT_EQ(ovra::LogCapture::instance().countContaining("no DNS-SD service reachable"), 1u) << ovra::LogCapture::instance().dump();
}

}  // namespace
