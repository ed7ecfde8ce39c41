// ovra-send discover against receivers announced on a private avahi-daemon (needs root): the table and the
// JSON list name each receiver once.
#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "testing/avahi_network.h"
#include "testing/child_process.h"

namespace {

using casting_testing::AvahiNetwork;
using casting_testing::ChildProcess;
using namespace std::chrono_literals;

TEST(OvraSendDiscover, ListsTheAnnouncedReceiversAsATableAndAsJson) {
  unsetenv("DISPLAY");  // discovery needs no desktop
  char pattern[] = "/tmp/ovra-send-discover-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::filesystem::path root = pattern;
  setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  AvahiNetwork network;
  ASSERT_TRUE(network.error().empty()) << network.error();
  ASSERT_TRUE(network.Announce({{"Lounge-ABCDEF012345", "rx1.local", "10.77.0.1",
                                 {"device_id=ABCDEF012345", "ft=17", "max_resolution=2160", "max_framerate=30"}},
                                {"Den-0123456789AB", "rx2.local", "10.77.0.2", {"device_id=0123456789AB", "ft=1"}}}))
      << network.error();

  // Started from a thread inside the namespace, the program lives there too.
  std::string table, json;
  int tableStatus = -1, jsonStatus = -1;
  ASSERT_TRUE(network.RunInNamespace([&] {
    ChildProcess tableRun({OVRA_SEND, "discover", "--seconds", "2"}, (root / "table").string());
    tableStatus = tableRun.Wait(30s);
    table = tableRun.output();
    ChildProcess jsonRun({OVRA_SEND, "discover", "--json", "--seconds", "2"}, (root / "json").string());
    jsonStatus = jsonRun.Wait(30s);
    json = jsonRun.output();
  })) << network.error();
  std::filesystem::remove_all(root);

  EXPECT_EQ(0, tableStatus) << table;
  EXPECT_NE(std::string::npos, table.find("Lounge-ABCDEF012345._ovra2._tcp.local.   10.77.0.1        8188   17")) << table;
  EXPECT_NE(std::string::npos, table.find("Den-0123456789AB._ovra2._tcp.local.")) << table;

  EXPECT_EQ(0, jsonStatus) << json;
  Json::Value list;
  ASSERT_TRUE(Json::Reader().parse(json, list)) << json;
  ASSERT_TRUE(list.isArray()) << json;
  ASSERT_EQ(2u, list.size()) << "each receiver once, however many passes saw it: " << json;
  for (const Json::Value& receiver : list) {
    if (receiver["ip"].asString() != "10.77.0.1") continue;
    EXPECT_EQ("Lounge-ABCDEF012345._ovra2._tcp.local.", receiver["name"].asString());
    EXPECT_EQ(8188, receiver["port"].asInt());
    EXPECT_EQ(17, receiver["ft"].asInt());
    EXPECT_EQ(2160, receiver["max_resolution"].asInt());
    EXPECT_EQ(30, receiver["max_framerate"].asInt());
  }
}

}  // namespace
