/*
 * Drives the sender interface from the host's side against an in-process fake receiver and a
 * recording host, and checks the results through stored settings, captured log lines, messages
 * received and host events. Most cases call the flat functions; the context object is used for
 * what those do not expose, such as settings, name and probe port. The context, log capture and
 * recording host are shared by the whole process, so the fixture clears what it can and tests put
 * back settings that later ones depend on. Probe tests send raw datagrams over loopback to the
 * listener that init opened.
 */
#include "casting/control/ctrl/ovra_client_ctx.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <event2/event.h>

#include <cstring>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "casting/base/testing/log_capture.h"
#include "casting/base/testing/loop_environment.h"
#include "casting/control/ctrl/ovra_sender_itf.h"
#include "casting/control/ctrl/probe_listener.h"
#include "casting/control/ctrl/testing/recording_sender_host.h"
#include "tools/fake_receiver/fake_receiver.h"

namespace ovra {

namespace {

using namespace std::chrono_literals;

class ClientCtxTest : public ::testing::Test {
 protected:
  // Log and host records are emptied so that exact counts in a test cover that test alone.
  // Settings are not reset here, apart from the control transport, which goes back to 1 (TCP).
  void SetUp() override {
    LogCapture::instance().clear();
    RecordingSenderHost::instance().reset();
    // The loop's start delay is a second in the product; the race test alone starts the loop 200
    // times.
    OvraClientCtx::instance().setLoopStartDelay(0ms);
    SetOvraCtrlTranType(1);
  }
  // Runs after a failed ASSERT as well, so no loop or session leaks into the next test. Some tests
  // never call init and others have already called fini, so fini has to be harmless in both
  // states.
  void TearDown() override { FiniOvraSender(); }

  OvraClientCtx& ctx = OvraClientCtx::instance();
  RecordingSenderHost& host = RecordingSenderHost::instance();
};

TEST_F(ClientCtxTest, SettersApplyTheirRulesAndLog) {
  // Each row calls a flat function and reads the value back from the context's settings, so it
  // covers the whole path from interface to stored field.
  struct Case {
    std::function<void()> set;
    std::function<int()> stored;
    int expected;
    const char* log;
  };
  const OvraCtxSettings& s = ctx.settings();
  // A control transport of 7 is stored as 1, while 0 stays 0. The heartbeat rows pack three values
  // into one int, interval * 10000 + maximum * 100 + warning: 5, 20, 4 gives 52004. Three
  // arguments of -1 must give 2, 15 and 15, so 21515; the warning limit then equals the maximum
  // and is not the field's initial 3.
  const Case cases[] = {
      {[] { SetOvraCtrlTranType(7); }, [&] { return s.ctrl_tran_type.load(); }, 1, "set _ctrl_trantype:1"},
      {[] { SetOvraCtrlTranType(0); }, [&] { return s.ctrl_tran_type.load(); }, 0, "set _ctrl_trantype:0"},
      {[] { SetOvraCtrlTranFt(1); }, [&] { return s.ctrl_tran_ft.load(); }, 1, "set ctrl_tranft:1"},
      {[] { SetOvraAudioTranFt(2); }, [&] { return s.audio_tran_ft.load(); }, 2, "set AudioTranFt:2"},
      {[] { SetOvraVideoTranFt(3); }, [&] { return s.video_tran_ft.load(); }, 3, "set VideoTranFt:3"},
      {[] { SetOvraVideoTranType(4); }, [&] { return s.video_tran_type.load(); }, 4, "set video_trantype:4"},
      {[] { SetOvraTestCtrlLostDen(6); }, [&] { return s.test_ctrl_lost_den.load(); }, 6, "set _test_ctrl_lost_den:6"},
      {[] { SetOvraHeartbeatPara(-1, -1, -1); },
       [&] { return s.heartbeat_interval * 10000 + s.heartbeat_lost_max_times * 100 + s.heartbeat_lost_warn_times; },
       21515, "SetHeartbeatPara heartbeat_interval:2 heartbeat_lost_max_times:15 heartbeat_lost_warn_times:15"},
      {[] { SetOvraHeartbeatPara(5, 20, 4); },
       [&] { return s.heartbeat_interval * 10000 + s.heartbeat_lost_max_times * 100 + s.heartbeat_lost_warn_times; },
       52004, "SetHeartbeatPara heartbeat_interval:5 heartbeat_lost_max_times:20 heartbeat_lost_warn_times:4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    // Clearing per row makes the count of 1 below mean that this one call logged its line exactly
    // once.
    LogCapture::instance().clear();
    c.set();
    EXPECT_EQ(c.expected, c.stored());
    EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_INFO, c.log)) << LogCapture::instance().dump();
  }
  // The context outlives the test, so the loss density, the transaction option and the two
  // transport types return to their initial 0, 0, 1 and 1.
  SetOvraTestCtrlLostDen(0);
  SetOvraCtrlTranFt(0);
  SetOvraCtrlTranType(1);
  SetOvraVideoTranType(1);
}

TEST_F(ClientCtxTest, SecondInitKeepsNameAndCallbacksButAppliesConfig) {
  ASSERT_TRUE(InitOvraSender("first", &RecordingSenderHost::callbacks(), nullptr));
  OvraSenderConfig config{};
  // Numeric fields of a config are applied even when zero, so both transport types are spelled
  // out; a zero control type would switch later sessions to UDP.
  config.ctrl_tran_type = 1;
  config.video_tran_type = 1;
  config.device_type = 9;
  std::strcpy(config.sender_id, "pc-42");
  OvraSendCallbacks empty{};
  // Init on a running context still returns true, which is what lets the config part of
  // InitOvraSender run a second time.
  EXPECT_TRUE(InitOvraSender("second", &empty, &config));
  EXPECT_EQ("first", ctx.name());
  EXPECT_EQ(9, ctx.settings().device_type.load());
  EXPECT_EQ("pc-42", ctx.settings().senderId());
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_INFO, "set device_type:9"));
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_INFO, "set sender_id:pc-42"));
  // Exactly one such line shows that the second call did not go through the start-up again.
  EXPECT_EQ(1u, LogCapture::instance().countContaining("OvraClientCtx::init name:first version:V1.0.25_20200115"));
  SetOvraVideoTranType(1);
  OvraSenderConfig restore{};
  restore.ctrl_tran_type = 1;
  restore.video_tran_type = 1;
  restore.device_type = 3;
  // Another init on the running context serves only to apply the config and bring the device type
  // back to 3. The empty sender_id is skipped, so "pc-42" stays stored.
  InitOvraSender(nullptr, nullptr, &restore);
}

TEST_F(ClientCtxTest, SetupCarriesMediaOnlyWhenHostAndReceiverAllowIt) {
  struct Case {
    bool hostHasCodecs;
    int receiverFt;
    bool media;
    size_t codecs;
  };
  // Feature bits 0x1 let the media offer into the setup, while 0x11, with bit 0x10 added, keeps it
  // out although the codec is still listed. Without host codecs the list is empty and no media is
  // offered, whatever the receiver allows.
  for (const Case& c : {Case{true, 0x1, true, 1}, Case{true, 0x11, false, 1}, Case{false, 0x1, false, 0}}) {
    SCOPED_TRACE(std::to_string(c.hostHasCodecs) + " ft " + std::to_string(c.receiverFt));
    host.reset();
    if (c.hostHasCodecs) host.setCodecs({{30, 60, 4000, 1, 1920, 1080}});
    ASSERT_TRUE(InitOvraSender("sender", &RecordingSenderHost::callbacks(), nullptr));
    fake_receiver::FakeReceiver fake;
    OvraSessionParams params{"127.0.0.1", fake.port(), 1, c.receiverFt, "8642", nullptr, nullptr, nullptr};
    void* session = CreateOvraSessionEx(&params);
    ASSERT_NE(nullptr, session);
    // The setup reaches the receiver over a socket on other threads, so it has to be awaited
    // before the first one is read.
    ASSERT_TRUE(fake.waitForCount("setup", 1));
    Json::Value setup = fake.receivedOfType("setup")[0].json;
    EXPECT_EQ(c.media, setup.isMember("v_media"));
    EXPECT_EQ(c.codecs, setup["video_codecs"].size());
    DestroyOvraSession(session);
    // Every round ends with fini, because an init on a running context would keep the earlier
    // start instead of making a new one.
    FiniOvraSender();
  }
}

TEST_F(ClientCtxTest, CreateRefusesMissingParameters) {
  ASSERT_TRUE(InitOvraSender("sender", &RecordingSenderHost::callbacks(), nullptr));
  EXPECT_EQ(nullptr, CreateOvraSessionEx(nullptr));
  OvraSessionParams noIp{nullptr, 8188, 1, 1, "1234", "desk", nullptr, nullptr};
  EXPECT_EQ(nullptr, CreateOvraSessionEx(&noIp));
  // Null params return before anything is logged, so the single line belongs to the null ip.
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_ERROR, "no receiver_ip,invalid para"));
  // This text passes the interface's own null check and is refused only further in, when the
  // session is to start.
  OvraSessionParams badIp{"not-an-ip", 8188, 1, 1, "1234", "desk", nullptr, nullptr};
  EXPECT_EQ(nullptr, CreateOvraSessionEx(&badIp));
  // The failed start left no session behind.
  fake_receiver::FakeReceiver fake;
  OvraSessionParams good{"127.0.0.1", fake.port(), 1, 1, "1234", "desk", nullptr, nullptr};
  // Only one session may exist at a time, so a leftover from the failed start would make this call
  // return null.
  void* session = CreateOvraSessionEx(&good);
  EXPECT_NE(nullptr, session);
  DestroyOvraSession(session);
}

// Outside init and fini there is no loop to carry a session: its events would go to a base that
// init frees (or that fini has freed).
TEST_F(ClientCtxTest, SessionsAreRefusedBeforeInitAndAfterFini) {
  fake_receiver::FakeReceiver fake;
  OvraSessionParams params{"127.0.0.1", fake.port(), 1, 1, "8642", nullptr, nullptr, nullptr};
  EXPECT_EQ(nullptr, CreateOvraSessionEx(&params));
  ASSERT_TRUE(InitOvraSender("sender", &RecordingSenderHost::callbacks(), nullptr));
  void* session = CreateOvraSessionEx(&params);
  EXPECT_NE(nullptr, session);
  // Waiting for the login makes sure that fini meets a session that is really talking to the
  // receiver, not one still starting.
  EXPECT_TRUE(fake.waitForCount("login", 1));
  FiniOvraSender();
  EXPECT_EQ(nullptr, CreateOvraSessionEx(&params));
}

// FiniOvraSender on one thread while another creates a session: a creation that can no longer
// reach the loop fails at once instead of waiting for work that will never run.
TEST_F(ClientCtxTest, CreateRacingFiniNeverBlocks) {
  fake_receiver::FakeReceiver fake;
  OvraSessionParams params{"127.0.0.1", fake.port(), 1, 1, "8642", nullptr, nullptr, nullptr};
  // The offset runs through 0, 25, up to 475 microseconds and repeats every 20 rounds, so 200
  // rounds try each of the 20 offsets ten times.
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(InitOvraSender("sender", &RecordingSenderHost::callbacks(), nullptr));
    // The promise and the latch are shared because a blocked creator is detached and may outlive
    // this function; it must not hold references to locals.
    auto created = std::make_shared<std::promise<void*>>();
    auto start = std::make_shared<std::latch>(2);
    // The creation starts from before fini to well into it.
    auto offset = std::chrono::microseconds(round % 20 * 25);
    std::thread creator([params, created, start, offset] {
      start->arrive_and_wait();
      std::this_thread::sleep_for(offset);
      created->set_value(CreateOvraSessionEx(&params));
    });
    start->arrive_and_wait();
    FiniOvraSender();
    auto future = created->get_future();
    // The wait is bounded so that a hang shows up as a failure instead of stopping the whole test
    // run.
    if (future.wait_for(3s) != std::future_status::ready) {
      creator.detach();  // blocked for good: nothing left to join
      FAIL() << "CreateOvraSessionEx still blocked after FiniOvraSender";
    }
    creator.join();
    DestroyOvraSession(future.get());  // a handle from before fini is no longer current: ignored
  }
}

// Bytes of a probe response in the receivers' fixed layout.
std::string probeResponse(uint32_t type, const std::string& serial, const std::string& name, uint16_t port,
                          size_t size) {
  std::string bytes(384, '\0');  // the whole layout first; cut to `size` at the end
  auto put32 = [&](size_t at, uint32_t v) {
    uint32_t be = htonl(v);
    std::memcpy(&bytes[at], &be, 4);
  };
  auto put16 = [&](size_t at, uint16_t v) {
    uint16_t be = htons(v);
    std::memcpy(&bytes[at], &be, 2);
  };
  put32(4, type);
  // Callers keep the serial within 64 bytes and the name within 256; the zero fill then supplies
  // the NUL that ends each text.
  std::memcpy(&bytes[12], serial.data(), serial.size());
  std::memcpy(&bytes[76], name.data(), name.size());
  put16(372, port);
  // The three version words 2, 1 and 7 read back as 2.1.7, and the mask 0xff as 255.
  put16(374, 2);
  put16(376, 1);
  put16(378, 7);
  put32(380, 0xff);
  // A size of 380 drops just the mask, while 200 ends inside the name field, before the port.
  bytes.resize(size);
  return bytes;
}

TEST_F(ClientCtxTest, ProbeResponsesReachTheHost) {
  ASSERT_TRUE(InitOvraSender("sender", &RecordingSenderHost::callbacks(), nullptr));
  int port = ctx.probePort();
  ASSERT_GT(port, 0);
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto send = [&](const std::string& bytes) {
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  };
  send(probeResponse(1, "SN-REQ", "Request", 8188, 384));       // not a response
  send(probeResponse(2, "SN-SHORT", "Short", 8188, 200));       // shorter than the layout
  send(probeResponse(2, "SN-0042", "Living Room", 8188, 380));  // without the mask
  send(probeResponse(2, "SN-0043", "Office", 8190, 384));
  // The last datagram sent acts as the marker: once it is reported, the three before it have been
  // dealt with, so the exact event list can be compared.
  ASSERT_TRUE(host.waitFor("probed 127.0.0.1 8190 Office SN-0043")) << host.dump();
  ::close(fd);
  EXPECT_EQ(
      (std::vector<std::string>{"probed 127.0.0.1 8188 Living Room SN-0042", "probed 127.0.0.1 8190 Office SN-0043"}),
      host.events());
  // The listener logs an accepted response both before and after the host's callback, hence two
  // lines for one datagram.
  EXPECT_EQ(2u, LogCapture::instance().count(
                    OV_LOG_INFO, "get rsp: name:Office version:2.1.7 ip:127.0.0.1 port:8190 devSeq:SN-0043 mask:255"));
  // This line is logged before decoding, so the two rejected datagrams count as well.
  EXPECT_EQ(4u, LogCapture::instance().count(OV_LOG_CRIT, "rsp_parse"));
}

// Records how many probe datagrams had been read when a timer of the loop ran.
void onTimerAfterReads(evutil_socket_t, short, void* arg) {
  // The timer is a one-shot event, which matters because a promise can be set only once.
  static_cast<std::promise<size_t>*>(arg)->set_value(LogCapture::instance().count(OV_LOG_CRIT, "rsp_parse"));
}

// A flood on the probe socket must not keep the loop in one read callback: a timer that falls due
// while the socket holds several batches of datagrams runs before the socket is drained.
TEST_F(ClientCtxTest, ProbeFloodLeavesTimersRunning) {
  ASSERT_TRUE(InitOvraSender("sender", &RecordingSenderHost::callbacks(), nullptr));
  int port = ctx.probePort();
  ASSERT_GT(port, 0);
  std::promise<void> queued;
  std::promise<size_t> readAtTimer;
  // The loop waits while the datagrams are queued, then sets a timer that is due at its next turn.
  ASSERT_EQ(0, OvEventCtx::instance().post([&] {
    // Holding the loop thread here lets the datagrams pile up in the socket. The sleep at the end
    // outlasts the one-microsecond timer, so it is already due when the loop next looks at its
    // events.
    queued.get_future().wait();
    timeval soon{0, 1};
    event_base_once(OvEventCtx::instance().base(), -1, EV_TIMEOUT, onTimerAfterReads, &readAtTimer, &soon);
    std::this_thread::sleep_for(30ms);
  }));
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string junk(16, 'j');  // too short for a response: read and dropped
  for (int i = 0; i < 250; ++i) {
    ::sendto(fd, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
  ::close(fd);
  queued.set_value();
  auto future = readAtTimer.get_future();
  ASSERT_EQ(std::future_status::ready, future.wait_for(3s));
  size_t atTimer = future.get();
  // The socket's queue held several batches (the kernel may have dropped some of the 250).
  size_t total = 0;
  // The count has settled when two checks in a row see the same nonzero value; total then holds
  // the final number of datagrams read.
  waitUntil([&] {
    size_t now = LogCapture::instance().count(OV_LOG_CRIT, "rsp_parse");
    bool settled = now == total;
    total = now;
    return settled && now > 0;
  });
  // With 64 datagrams per wake-up, at least 192 must have been read, or the flood was too small to
  // prove anything. A timer that saw fewer than the total ran between batches.
  ASSERT_GE(total, 3u * ProbeListener::kMaxDatagramsPerWake);
  EXPECT_LT(atTimer, total);
}

}  // namespace

}  // namespace ovra
