// ovra-send against receivers announced on a private avahi-daemon (needs root): discover's table and JSON list
// name each receiver once, and cast finds a receiver by name. Without a DNS-SD daemon both say so and fail.
#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "casting/testing/avahi_network.h"
#include "casting/testing/child_process.h"
#include "tools/fake_receiver/fake_receiver.h"

namespace {

using casting_testing::AvahiNetwork;
using casting_testing::ChildProcess;
using namespace std::chrono_literals;

// A folder of the test's own for the sender's log and the programs' output, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/ovra-send-discover-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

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

// The receiver is announced on loopback and a fake receiver listens there on the announced port: the cast logs
// in to it when given its instance name or its whole name, and names what it cannot find.
TEST(OvraSendCastByName, FindsTheReceiverOrNamesWhatIsMissing) {
  unsetenv("DISPLAY");  // the login is what counts here, not the picture
  TempFolder root;
  ASSERT_FALSE(root.path().empty());
  setenv("XDG_CONFIG_HOME", root.path().c_str(), 1);
  AvahiNetwork network;
  ASSERT_TRUE(network.error().empty()) << network.error();
  ASSERT_TRUE(network.Announce({{"Lounge-ABCDEF012345", "rx1.local", "127.0.0.1", {"device_id=ABCDEF012345", "ft=1"}},
                                {"Den-0123456789AB", "rx2.local", "10.77.0.2", {"device_id=0123456789AB", "ft=1"}}}))
      << network.error();
  struct Case {
    std::string name;
    bool found;
  };
  const Case cases[] = {
      {"Lounge-ABCDEF012345", true},
      {"Lounge-ABCDEF012345._ovra2._tcp.local.", true},
      {"Lounge", false},
      {"lounge-abcdef012345", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string outputFile = (root.path() / "output").string();
    std::filesystem::remove(outputFile);
    ASSERT_TRUE(network.RunInNamespace([&] {
      fake_receiver::Options options;
      options.port = 8188;  // the announced port, free in the test's namespace
      fake_receiver::FakeReceiver receiver(options);
      ChildProcess program({OVRA_SEND, "cast", c.name, "--pin", "1234", "--seconds", "2"}, outputFile);
      if (c.found) {
        EXPECT_TRUE(receiver.waitForCount("login", 1, 20000ms)) << program.output();
        const std::string output = program.output();
        EXPECT_NE(std::string::npos, output.find("found \"Lounge-ABCDEF012345._ovra2._tcp.local.\" at 127.0.0.1:8188"))
            << output;
        EXPECT_NE(std::string::npos, output.find("logging in to 127.0.0.1:8188")) << output;
      } else {
        EXPECT_EQ(1, program.Wait(30s)) << program.output();
        EXPECT_NE(std::string::npos,
                  program.output().find("ovra-send: no receiver named \"" + c.name + "\" answered within 2 s"))
            << program.output();
        EXPECT_TRUE(receiver.receivedOfType("login").empty());
      }
    })) << network.error();
  }
}

// No DNS-SD daemon to ask, with no system bus at all (a mount namespace whose /run is empty) or with a bus on
// which no avahi-daemon runs: discover and a cast by name fail and say why, rather than find nothing.
TEST(OvraSendWithoutDaemon, DiscoveryFailsAndSaysSo) {
  unsetenv("DISPLAY");
  TempFolder root;
  ASSERT_FALSE(root.path().empty());
  setenv("XDG_CONFIG_HOME", root.path().c_str(), 1);

  const std::string busPath = (root.path() / "bus").string();
  const std::string busConfig = (root.path() / "bus.conf").string();
  std::ofstream(busConfig)
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>system</type><listen>unix:path=" << busPath << "</listen><auth>EXTERNAL</auth>\n"
         "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
         "<allow receive_sender=\"*\"/></policy></busconfig>\n";
  ChildProcess bus({"dbus-daemon", "--config-file=" + busConfig, "--nofork", "--print-address"},
                   (root.path() / "bus.log").string());
  ASSERT_TRUE(bus.WaitForOutput("unix:path=", 10s)) << bus.output();

  struct Case {
    std::string what;
    std::vector<std::string> prefix;  // runs the program
    std::string busAddress;           // empty: the system's default
  };
  const Case cases[] = {
      {"no system bus", {"unshare", "-m", "sh", "-c", "mount -t tmpfs tmpfs /run && exec \"$0\" \"$@\""}, ""},
      {"a bus without avahi-daemon", {}, "unix:path=" + busPath},
  };
  const std::vector<std::string> commands[] = {{"discover", "--seconds", "1"},
                                               {"cast", "Lounge", "--pin", "1", "--seconds", "1"}};
  for (const Case& c : cases) {
    if (c.busAddress.empty()) {
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    } else {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", c.busAddress.c_str(), 1);
    }
    for (const auto& command : commands) {
      SCOPED_TRACE(c.what + ": " + command[0]);
      std::vector<std::string> argv = c.prefix;
      argv.push_back(OVRA_SEND);
      argv.insert(argv.end(), command.begin(), command.end());
      const std::string outputFile = (root.path() / "output").string();
      std::filesystem::remove(outputFile);
      ChildProcess program(argv, outputFile);
      EXPECT_EQ(1, program.Wait(30s)) << program.output();
      EXPECT_NE(std::string::npos, program.output().find("no DNS-SD daemon can be reached")) << program.output();
      EXPECT_EQ(std::string::npos, program.output().find("NAME")) << "no table without a daemon: " << program.output();
    }
  }
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
