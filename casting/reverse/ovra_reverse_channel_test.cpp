// The reverse adapter on UDP port 8192 against a test receiver on loopback, with a desktop that records
// the injected input: registration, heartbeats, start-cast, mouse events and hostile datagrams.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "casting/base/testing/log_capture.h"
#include "casting/reverse/ovra_reverse_ctx.h"
#include "casting/reverse/ovra_reverse_imp.h"
#include "casting/reverse/testing/fake_reverse_receiver.h"
#include "casting/reverse/testing/recording_desktop.h"

namespace {

using namespace std::string_literals;
namespace flags = platform::mouse_flags;
constexpr uint32_t kAbsolute = flags::Absolute | flags::VirtualDesk;
const char* const kDeviceId = "pc-1";

// Records each start-cast request, and whether the reply had already reached the receiver when it came.
class RecordingCallback : public OvraReverseCallback {
 public:
  explicit RecordingCallback(FakeReverseReceiver& receiver) : receiver_(receiver) {}
  void onReverseEvent(const char* ip, const char* ip2, const char* name, const char* pin) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(std::string(ip) + "|" + ip2 + "|" + name + "|" + pin);
    replyBeforeCallback_ = replyBeforeCallback_ || receiver_.pending();
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  bool replyBeforeCallback() {
    std::lock_guard<std::mutex> guard(lock_);
    return replyBeforeCallback_;
  }

 private:
  FakeReverseReceiver& receiver_;
  std::mutex lock_;
  std::vector<std::string> calls_;
  bool replyBeforeCallback_ = false;
};

std::string Reverse(int type, int x, int y, const std::string& extra = "") {
  return "{\"msg\":\"reverse\",\"type\":" + std::to_string(type) + ",\"x\":" + std::to_string(x) +
         ",\"y\":" + std::to_string(y) + ",\"seq\":1,\"view_width\":1920,\"view_height\":1080" + extra + "}";
}

const std::string kStartCast =
    R"({"msg":"reverse_startcast","seq":5,"receiver_ip":"10.0.0.9","receiver_ip2":"10.0.1.9","receiver_name":"TV","receiver_port":8186,"receiver_pincode":"1234"})";

// An adapter opened on port 8192 with a recording desktop of two 1920 x 1080 monitors side by side,
// registered with the test receiver.
class ReverseAdapterTest : public testing::Test {
 protected:
  void SetUp() override {
    ovra::LogCapture::instance().clear();
    ASSERT_TRUE(receiver_.ok());
    adapter_ = std::make_unique<OvraReverseImp>([this] {
      auto desktop = std::make_unique<RecordingDesktop>(platform::VirtualDesktop{0, 0, 3840, 1080});
      desktop_ = desktop.get();
      return desktop;
    });
    ASSERT_TRUE(adapter_->init(kDeviceId, "Desk", 1920, 1080, 0, &callback_));
    ASSERT_TRUE(adapter_->open()) << ovra::LogCapture::instance().dump();
    adapter_->registerToReceiver("127.0.0.1", receiver_.port());
    std::optional<std::string> reg = receiver_.receive();
    ASSERT_TRUE(reg.has_value());
    EXPECT_EQ(*reg, Datagram(R"({"deviceid":"pc-1","devicename":"Desk","msg":"reverse_reg"})"));
  }
  void TearDown() override {
    if (adapter_) adapter_->close();
  }

  // Everything sent so far has been handled; returns what the receiver got besides the sync answer.
  std::vector<std::string> Sync() {
    std::optional<std::vector<std::string>> before = receiver_.sync(kDeviceId);
    EXPECT_TRUE(before.has_value()) << "the channel stopped answering heartbeats\n"
                                    << ovra::LogCapture::instance().dump();
    return before.value_or(std::vector<std::string>{});
  }

  FakeReverseReceiver receiver_;
  RecordingCallback callback_{receiver_};
  std::unique_ptr<OvraReverseImp> adapter_;
  RecordingDesktop* desktop_ = nullptr;
};

TEST_F(ReverseAdapterTest, HeartbeatForThisDeviceIsEchoedByteForByte) {
  receiver_.send(R"({"seq":42,"msg":"reverse_heartbeat","deviceid":"pc-1"})");
  EXPECT_EQ(receiver_.receive(), Datagram(R"({"deviceid":"pc-1","msg":"reverse_heartbeat","seq":42})"));
  receiver_.send(R"({"seq":43,"msg":"reverse_heartbeat","deviceid":"other-pc"})");
  EXPECT_TRUE(Sync().empty());
  EXPECT_EQ(ovra::LogCapture::instance().count(4, "not right device in heart beat message"), 1u);
}

TEST_F(ReverseAdapterTest, StartCastReachesTheHostBeforeTheReply) {
  receiver_.send(kStartCast);
  std::optional<std::string> reply = receiver_.receive();
  EXPECT_EQ(reply, Datagram(R"({"code":0,"deviceid":"pc-1","msg":"reverse_startcast_rsp","seq":5})"));
  EXPECT_EQ(callback_.calls(), (std::vector<std::string>{"10.0.0.9|10.0.1.9|TV|1234"}));
  EXPECT_FALSE(callback_.replyBeforeCallback());
}

TEST_F(ReverseAdapterTest, StartCastWithoutPinCodeIsDroppedUnanswered) {
  std::string noPin = kStartCast;
  noPin.erase(noPin.find(",\"receiver_pincode\""), std::string(",\"receiver_pincode\":\"1234\"").size());
  receiver_.send(noPin);
  EXPECT_TRUE(Sync().empty());
  EXPECT_TRUE(callback_.calls().empty());
  EXPECT_EQ(ovra::LogCapture::instance().count(2, "OvraReverseStartCast decode failed,no receiverPinCode para"), 1u);
}

TEST_F(ReverseAdapterTest, MouseEventsFromTheReceiverAreInjected) {
  receiver_.send(Reverse(0, 960, 540));
  receiver_.send(Reverse(1, 960, 540));
  receiver_.send(Reverse(2, 5, 5, R"(,"dx":100)"));
  receiver_.send(Reverse(2, 5, 5));  // no "dx", "dy": the view's origin
  receiver_.send(Reverse(5, -3, 0));
  Sync();
  std::vector<platform::MouseInput> sent = desktop_->sent();
  ASSERT_EQ(sent.size(), 5u) << ovra::LogCapture::instance().dump();
  // Screen 0 of a 3840-wide desktop: x 960 is a quarter of the way across.
  EXPECT_EQ(sent[0].dx, 16388);
  EXPECT_EQ(sent[0].dy, 32797);
  EXPECT_EQ(sent[0].flags, kAbsolute | flags::Move | flags::LeftDown);
  EXPECT_EQ(sent[1].flags, kAbsolute | flags::LeftUp);
  EXPECT_EQ(sent[2].dx, 1707);
  EXPECT_EQ(sent[2].dy, 0);
  EXPECT_EQ(sent[3].dx, 0);
  EXPECT_EQ(sent[3].dy, 0);
  EXPECT_EQ(sent[3].flags, kAbsolute | flags::Move);
  EXPECT_EQ(sent[4].flags, kAbsolute | flags::Wheel);
  EXPECT_EQ(sent[4].wheel, -360);
}

TEST_F(ReverseAdapterTest, ScreenChangesApplyToTheNextEvent) {
  adapter_->resetScreenParam(1920, 1080, 1);  // the right-hand monitor
  receiver_.send(Reverse(0, 0, 0));
  Sync();
  ASSERT_EQ(desktop_->sent().size(), 1u);
  EXPECT_EQ(desktop_->sent()[0].dx, 32776);
}

TEST_F(ReverseAdapterTest, DeviceNameChangeReachesTheNextRegistration) {
  adapter_->resetDeviceName("Office");
  adapter_->registerToReceiver("127.0.0.1", receiver_.port());
  EXPECT_EQ(receiver_.receive(), Datagram(R"({"deviceid":"pc-1","devicename":"Office","msg":"reverse_reg"})"));
  EXPECT_EQ(ovra::LogCapture::instance().count(4, "deice name has reseted to Office"), 1u);
}

TEST_F(ReverseAdapterTest, MouseEventsFromAnotherAddressAreIgnored) {
  FakeReverseReceiver stranger("127.0.0.2");
  ASSERT_TRUE(stranger.ok());
  stranger.send(Reverse(0, 960, 540));
  Sync();
  EXPECT_TRUE(desktop_->sent().empty());
  EXPECT_EQ(ovra::LogCapture::instance().countContaining("mouse message from an address other than"), 1u);
}

TEST_F(ReverseAdapterTest, SecondOpenFailsOnTheBoundPort) {
  OvraReverseImp second([] { return std::make_unique<RecordingDesktop>(); });
  ASSERT_TRUE(second.init(kDeviceId, "Desk", 1920, 1080, 0, &callback_));
  EXPECT_FALSE(second.open());
  EXPECT_EQ(ovra::LogCapture::instance().count(2, "reverse_sock bind 8192 failed"), 1u)
      << ovra::LogCapture::instance().dump();
  EXPECT_TRUE(Sync().empty());  // the first channel is unharmed
}

// Work posted for a channel that is closed before the loop runs it must not reach the freed channel, nor
// the one opened after it.
TEST_F(ReverseAdapterTest, WorkPostedForAClosedChannelIsDropped) {
  FakeReverseReceiver other;
  ASSERT_TRUE(other.ok());
  OvraReverseCtx::instance().UnInit();  // the loop stops with the channel still open
  adapter_->registerToReceiver("127.0.0.1", other.port());
  adapter_->close();
  adapter_ = std::make_unique<OvraReverseImp>([] { return std::make_unique<RecordingDesktop>(); });
  ASSERT_TRUE(adapter_->init(kDeviceId, "Desk", 1920, 1080, 0, nullptr));
  ASSERT_TRUE(adapter_->open());
  Sync();
  EXPECT_EQ(other.receive(200), std::nullopt);
}

// Hostile datagrams: each is dropped (or its position pulled to the desktop's edge) with a log line,
// and the channel keeps answering.
TEST_F(ReverseAdapterTest, HostileDatagramsAreDroppedOrClampedWithALogLine) {
  struct Case {
    const char* name;
    std::string datagram;
    const char* log;  // part of the line that reports it
    size_t injected;
  };
  const Case cases[] = {
      {"not JSON", "hello", "dropped:", 0},
      {"truncated", R"({"msg":"reverse","type":0,"x":)", "dropped:", 0},
      {"over-long, cut to 4095 bytes", R"({"msg":"reverse_heartbeat","pad":")" + std::string(5000, 'a') + "\"}",
       "datagram of 4095 bytes dropped", 0},
      {"deeply nested", std::string(2000, '[') + std::string(2000, ']'), "dropped:", 0},
      {"msg not text", R"({"msg":7})", "\"msg\" that is not text", 0},
      {"x of the wrong type", Reverse(0, 1, 1, R"(,"x":"far")"), "no x para", 0},
      {"x beyond any int", R"({"msg":"reverse","type":0,"x":1e300,"y":1,"seq":1,"view_width":1,"view_height":1})",
       "no x para", 0},
      {"zero view", R"({"msg":"reverse","type":0,"x":1,"y":1,"seq":1,"view_width":0,"view_height":1080})",
       "mouse event dropped", 0},
      {"far outside the screen", Reverse(0, 2000000000, -2000000000), "pulled to its edge", 1},
      {"wheel of two billion notches", Reverse(5, 2000000000, 0), "notches cut to 100", 1},
      {"empty", "", "The remote_addr is", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ovra::LogCapture::instance().clear();
    const size_t before = desktop_->sent().size();
    receiver_.send(c.datagram);
    EXPECT_TRUE(Sync().empty());
    EXPECT_EQ(desktop_->sent().size() - before, c.injected);
    EXPECT_GE(ovra::LogCapture::instance().countContaining(c.log), 1u) << ovra::LogCapture::instance().dump();
  }
  std::vector<platform::MouseInput> sent = desktop_->sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].dx, 65535);
  EXPECT_EQ(sent[0].dy, 0);
  EXPECT_EQ(sent[1].wheel, 120 * 100);
}

TEST_F(ReverseAdapterTest, FloodLeavesTheLoopServing) {
  FakeReverseReceiver stranger("127.0.0.2");
  ASSERT_TRUE(stranger.ok());
  for (int i = 0; i < 5000; ++i) stranger.send(i % 2 ? Reverse(0, i, i) : std::string("{{{{"));
  adapter_->resetScreenParam(1920, 1080, 1);  // posted work still runs among the flood
  Sync();                                     // the socket's buffer overflowed: repeats until the flood is drained
  receiver_.send(Reverse(0, 0, 0));
  Sync();
  ASSERT_EQ(desktop_->sent().size(), 1u);
  EXPECT_EQ(desktop_->sent()[0].dx, 32776);
}

// Without a display the channel still answers; mouse events are refused with a log line.
TEST(ReverseAdapterNoDisplay, AnswersAndRefusesInjection) {
  ovra::LogCapture::instance().clear();
  FakeReverseReceiver receiver;
  ASSERT_TRUE(receiver.ok());
  OvraReverseImp adapter([] { return platform::OpenDesktopInput(":65000"); });
  ASSERT_TRUE(adapter.init(kDeviceId, "Desk", 1920, 1080, 0, nullptr));
  ASSERT_TRUE(adapter.open());
  adapter.registerToReceiver("127.0.0.1", receiver.port());
  ASSERT_TRUE(receiver.receive().has_value());
  receiver.send(Reverse(0, 10, 10));
  receiver.send(kStartCast);  // no callback: no reply
  EXPECT_TRUE(receiver.sync(kDeviceId).value_or(std::vector<std::string>{"no answer"}).empty());
  EXPECT_EQ(ovra::LogCapture::instance().count(2, "no display reachable, mouse event dropped"), 1u)
      << ovra::LogCapture::instance().dump();
  EXPECT_EQ(ovra::LogCapture::instance().count(2, "callback does not exit"), 1u);
  adapter.close();
}

}  // namespace
