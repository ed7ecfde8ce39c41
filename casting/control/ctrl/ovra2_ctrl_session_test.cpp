/*
 * Runs casting sessions through the public sender functions against a fake receiver on the local
 * host, over TCP, UDP or both. Cases compare three records: the events the host callbacks saw, the
 * messages the receiver got and the captured log. A case starts its receiver first, since the
 * session needs its port, then creates a session or calls connect(), which also waits for the
 * media to open. The host record, the log and the client context are singletons, so SetUp() resets
 * the first two and sets the timing and options again.
 */
#include "casting/control/ctrl/ovra2_ctrl_session.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "casting/base/json_text.h"
#include "casting/base/testing/log_capture.h"
#include "casting/base/testing/loop_environment.h"
#include "casting/control/ctrl/ovra_client_ctx.h"
#include "casting/control/ctrl/ovra_sender_itf.h"
#include "casting/control/ctrl/testing/recording_sender_host.h"
#include "tools/fake_receiver/fake_receiver.h"

namespace ovra {

namespace {

using namespace std::chrono_literals;
using fake_receiver::Answer;
using fake_receiver::FakeReceiver;
using fake_receiver::Options;
using fake_receiver::Received;
using fake_receiver::Transport;

// A tenth of the product's one second, so a call that ends on its sixth heartbeat tick does so in
// about 0.6 s.
constexpr auto kHeartbeatUnit = 100ms;

// Takes its values in the order the host's events print them: mediaJson(30, 60, 4000, 2, 1920,
// 1080) appears there as 30/60/4000/2/1920x1080.
Json::Value mediaJson(int framerate, int maxFramerate, int bitrate, int codec, int width, int height) {
  Json::Value media(Json::objectValue);
  media["framerate"] = framerate;
  media["max_framerate"] = maxFramerate;
  media["bitrate"] = bitrate;
  media["codec"] = codec;
  media["resolution"]["width"] = width;
  media["resolution"]["height"] = height;
  return media;
}

// Runs the sender interface against a fake receiver, with the heartbeat unit and the transaction
// tick shortened; the 3 s connect timer stays real.
class CtrlSessionTest : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    LogCapture::instance().clear();
    RecordingSenderHost::instance().reset();
    OvraClientCtx& ctx = OvraClientCtx::instance();
    ctx.setLoopStartDelay(0ms);
    ctx.setSessionTiming(Ovra2CtrlTiming{kHeartbeatUnit, 100ms});
    SetOvraCtrlTranType(GetParam() == Transport::Tcp ? 1 : 0);
    SetOvraCtrlTranFt(1);
    // Each case starts without simulated loss; the lossy case turns it on for itself.
    SetOvraTestCtrlLostDen(0);
    // An interval of one unit, a lost maximum of 15 and a warning limit of 3; cases that need
    // other limits set them before connecting.
    SetOvraHeartbeatPara(1, 15, 3);
    ASSERT_TRUE(InitOvraSender("test-sender", &RecordingSenderHost::callbacks(), nullptr));
  }

  void TearDown() override {
    // The handle is null when a case has already ended its session or never made one.
    DestroyOvraSession(session);
    FiniOvraSender();
    // Checked after the loop has stopped, so callbacks made during the teardown count too.
    EXPECT_FALSE(RecordingSenderHost::instance().off_loop_call.load()) << "a host callback ran off the loop thread";
    // Goes last, so that the receiver is still there for the hangup that the teardown may send.
    receiver.reset();
  }

  // Replaces an earlier receiver, which lets cases with several rounds start each with a fresh
  // one. It must run before create(), which reads the receiver's port.
  FakeReceiver& startReceiver(Options options = Options()) {
    options.transport = GetParam();
    receiver = std::make_unique<FakeReceiver>(options);
    return *receiver;
  }

  // The default flag 0x1 is the receiver's heartbeat bit, so sessions send heartbeats unless a
  // case passes something else.
  void* create(int receiverFt = 0x1) {
    OvraSessionParams params{"127.0.0.1", receiver->port(), 1, receiverFt, "8642", "desk", "aa:bb", "{}"};
    return CreateOvraSessionEx(&params);
  }

  // Creates the session and waits until the host has accepted the media.
  void connect(int receiverFt = 0x1) {
    session = create(receiverFt);
    // A failed ASSERT leaves only this helper, and the calling test body runs on.
    ASSERT_NE(nullptr, session);
    ASSERT_NE("", RecordingSenderHost::instance().waitForPrefix("open video"))
        << RecordingSenderHost::instance().dump();
  }

  RecordingSenderHost& host = RecordingSenderHost::instance();
  std::unique_ptr<FakeReceiver> receiver;
  void* session = nullptr;
};

TEST_P(CtrlSessionTest, WholeRoadFromLoginToReceiverHangup) {
  host.setCodecs({{30, 60, 4000, 1, 1920, 1080}, {15, 30, 2000, 2, 1280, 720}});
  Options options;
  // The receiver answers with codec 2 although the host's first entry has codec 1, so the event
  // below shows whose media is opened.
  options.setup_media = mediaJson(30, 60, 4000, 2, 1920, 1080);
  FakeReceiver& fake = startReceiver(options);
  connect();

  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_INFO, "Ovra2CtrlSession start serviceip:127.0.0.1"));
  // 255 is the codec type that the setup asks for, before any codec is agreed.
  EXPECT_EQ(1u, host.count("codecs 255"));
  // The media is the receiver's answer, with codec 2, not the host's own offer.
  EXPECT_EQ(1u, host.count("open video 127.0.0.1:41002/1/0/123 30/60/4000/2/1920x1080 audio 127.0.0.1:41000/0/0/37 "
                           "48000/2/0 mouse 127.0.0.1:41004/0/0/0"))
      << host.dump();
  auto logins = fake.receivedOfType("login");
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ("marlo", logins[0].json["user"].asString());
  auto setups = fake.receivedOfType("setup");
  ASSERT_EQ(1u, setups.size());
  EXPECT_EQ(30002, setups[0].json["vport"].asInt());
  EXPECT_EQ(30000, setups[0].json["aport"].asInt());
  // The session passes a mouse port of 0, and the message then has no such member.
  EXPECT_FALSE(setups[0].json.isMember("mport"));
  // The offer is the host's first codec entry, while the list below carries both.
  EXPECT_EQ(mediaJson(30, 60, 4000, 1, 1920, 1080), setups[0].json["v_media"]);
  EXPECT_EQ(2u, setups[0].json["video_codecs"].size());
  EXPECT_EQ(1, setups[0].json["hb_interval"].asInt());

  // Heartbeats every interval with rising seq, each answered.
  ASSERT_TRUE(fake.waitForCount("heart_beat", 4));
  auto beats = fake.receivedOfType("heart_beat");
  for (size_t i = 1; i < beats.size(); ++i) {
    EXPECT_GT(beats[i].json["seq"].asInt(), beats[i - 1].json["seq"].asInt());
    auto gap = beats[i].at - beats[i - 1].at;
    // The bounds of 50 to 400 ms around a 100 ms beat leave room for a busy machine.
    EXPECT_GE(gap, kHeartbeatUnit / 2);
    EXPECT_LE(gap, kHeartbeatUnit * 4);
  }
  EXPECT_EQ(0u, host.count("lost 1"));

  // A host-thread update and a notify from the receiver.
  SendOvraSessionUpdate(session, 3, 1);
  ASSERT_TRUE(fake.waitForCount("update", 1));
  EXPECT_EQ(3, fake.receivedOfType("update")[0].json["ctrl"].asInt());
  fake.sendNotify(900, fake.sessionToken(), 4242, 1);
  EXPECT_TRUE(host.waitFor("notify 1")) << host.dump();

  fake.sendHangup(901, fake.sessionToken(), 4242);
  // The receiver's hangup arrives with reason 2, which tells it from a local end with 0.
  ASSERT_TRUE(host.waitFor("end 2")) << host.dump();
  EXPECT_EQ(1u, LogCapture::instance().count(
                    OV_LOG_DEBUG, "Ovra2CtrlSession state from OVRA2_AGENT_CALL_CONNCTED to OVRA2_AGENT_CALL_OVER"));
  size_t beatsAtEnd = fake.receivedOfType("heart_beat").size();
  // The heartbeat timer notices the ended call on its next tick, so three units are enough to
  // catch a beat that shouldn't be sent.
  std::this_thread::sleep_for(kHeartbeatUnit * 3);
  EXPECT_EQ(beatsAtEnd, fake.receivedOfType("heart_beat").size()) << "heartbeats after the call ended";
}

TEST_P(CtrlSessionTest, ZeroHeartbeatIntervalDoesNotSpin) {
  SetOvraHeartbeatPara(0, 15, 3);
  FakeReceiver& fake = startReceiver();
  connect();
  // 300 ms at one beat per 100 ms gives about three; a timer with period 0 would send far more
  // than the five allowed.
  std::this_thread::sleep_for(kHeartbeatUnit * 3);
  size_t beats = fake.receivedOfType("heart_beat").size();
  EXPECT_GE(beats, 1u);
  EXPECT_LE(beats, 5u) << "heartbeats no faster than one per unit";
}

TEST_P(CtrlSessionTest, SilentReceiverGetsConnectTimeoutAfterThreeSeconds) {
  FakeReceiver& fake = startReceiver();
  // With no login answer the session stays in its login state until the connect timer fires.
  fake.setAnswer("login", Answer::Silent);
  auto started = std::chrono::steady_clock::now();
  session = create();
  ASSERT_NE(nullptr, session);
  ASSERT_TRUE(host.waitFor("error -6", 5000ms)) << host.dump();
  auto elapsed = std::chrono::steady_clock::now() - started;
  // The timer is set to 3 s; the margins are 100 ms below and a full second above.
  EXPECT_GE(elapsed, 2900ms);
  EXPECT_LE(elapsed, 4000ms);
  // The timeout is the only event: without a login there was no setup, so the host wasn't even
  // asked for codecs.
  EXPECT_EQ(1u, host.events().size()) << host.dump();
  EXPECT_EQ(1u,
            LogCapture::instance().count(OV_LOG_ERROR, "timeout for ctrl session to OVRA2_AGENT_CALL_CONNCTED stat"));
  // The state changes after the host has heard of the timeout.
  EXPECT_TRUE(waitUntil([] {
    return LogCapture::instance().count(
               OV_LOG_DEBUG, "Ovra2CtrlSession state from OVRA2_AGENT_LOGIN_ING to OVRA2_AGENT_STATE_INIT") == 1;
  })) << LogCapture::instance().dump();
}

// A refused login or setup is reported once, and the connect timer reports nothing afterwards.
TEST_P(CtrlSessionTest, ReceiverRefusalsAreReportedOnce) {
  struct Case {
    const char* request;
    int error;
    const char* finalState;
  };
  // The two refusals end differently: a refused login drops the client and returns to the initial
  // state, while a refused setup marks the call as over.
  for (const Case& c : {Case{"login", 5, "OVRA2_AGENT_STATE_INIT"}, Case{"setup", 7, "OVRA2_AGENT_CALL_OVER"}}) {
    SCOPED_TRACE(c.request);
    host.reset();
    LogCapture::instance().clear();
    FakeReceiver& fake = startReceiver();
    fake.setAnswer(c.request, Answer::Error, c.error);
    auto started = std::chrono::steady_clock::now();
    session = create();
    ASSERT_NE(nullptr, session);
    std::string expected = "error " + std::to_string(c.error);
    ASSERT_TRUE(host.waitFor(expected, 1000ms)) << host.dump();
    // Waits past the 3 s deadline. After a refused setup the timer still fires, and only the state
    // check keeps it silent.
    std::this_thread::sleep_until(started + 3300ms);
    // The setup round asks the host for codecs before it is refused, so those events are left out
    // of the comparison.
    EXPECT_EQ(std::vector<std::string>{expected}, host.eventsExcept("codecs")) << host.dump();
    EXPECT_EQ(0u, LogCapture::instance().countContaining("timeout for ctrl session"));
    EXPECT_EQ(1u, LogCapture::instance().countContaining(std::string("to ") + c.finalState));
    DestroyOvraSession(session);
    session = nullptr;
  }
}

// Unanswered heartbeats: the host is asked from the tick after the warning limit on, and the call
// ends with -17 when the host answers above 0 or the lost maximum is passed.
TEST_P(CtrlSessionTest, LostHeartbeatsEndTheCall) {
  struct Case {
    int hostAnswer;
    int maximum;
    std::vector<std::string> asked;
    size_t beatsSent;
  };
  // With answer 1, ticks 1 to 3 send beats and tick 4 asks the host, which ends the call: 3 beats.
  // With answer 0 and a maximum of 5, ticks 4 and 5 ask and still send, and tick 6 ends the call:
  // 5 beats.
  const Case cases[] = {{1, 15, {"lost 4"}, 3}, {0, 5, {"lost 4", "lost 5"}, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE("host answers " + std::to_string(c.hostAnswer));
    host.reset();
    host.heartbeat_lost_result = c.hostAnswer;
    SetOvraHeartbeatPara(1, c.maximum, 3);
    FakeReceiver& fake = startReceiver();
    fake.setAnswer("heart_beat", Answer::Silent);
    connect();
    ASSERT_TRUE(host.waitFor("end -17")) << host.dump();
    std::vector<std::string> asked;
    for (const auto& event : host.events()) {
      if (event.rfind("lost", 0) == 0) asked.push_back(event);
    }
    EXPECT_EQ(c.asked, asked);
    // The receiver is told of the end too, although it has stopped answering heartbeats.
    ASSERT_TRUE(fake.waitForCount("hangup", 1));
    std::set<int> seqs;  // on UDP the unanswered heartbeats are also resent
    for (const Received& beat : fake.receivedOfType("heart_beat")) seqs.insert(beat.json["seq"].asInt());
    EXPECT_EQ(c.beatsSent, seqs.size());
    DestroyOvraSession(session);
    session = nullptr;
  }
}

TEST_P(CtrlSessionTest, AnsweredHeartbeatAfterLossRestoresTheCall) {
  // A warning limit of 1 makes the second tick the first to ask the host, and the maximum of 15
  // leaves ample time to recover.
  SetOvraHeartbeatPara(1, 15, 1);
  FakeReceiver& fake = startReceiver();
  fake.setAnswer("heart_beat", Answer::Silent);
  connect();
  ASSERT_TRUE(host.waitFor("lost 2")) << host.dump();
  // One good answer is enough: it sets the lost count back to 0 and, as the host was warned,
  // reports the recovery.
  fake.setAnswer("heart_beat", Answer::Normal);
  ASSERT_TRUE(host.waitFor("recovered")) << host.dump();
  EXPECT_EQ(0u, host.count("end -17"));
}

TEST_P(CtrlSessionTest, HeartbeatAnswerWithErrorEndsCall) {
  FakeReceiver& fake = startReceiver();
  fake.setAnswer("heart_beat", Answer::Error, 9);
  connect();
  ASSERT_TRUE(host.waitFor("end -31")) << host.dump();
  // The receiver still gets a hangup, although it was its own answer that carried the error.
  EXPECT_TRUE(fake.waitForCount("hangup", 1));
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_ERROR, "OnCallHeartBeat err:9"));
}

TEST_P(CtrlSessionTest, ReceiverAsksForRenegotiation) {
  Options options;
  options.setup_media = mediaJson(30, 60, 4000, 2, 1920, 1080);
  FakeReceiver& fake = startReceiver(options);
  connect();
  // Forgets the setup's events, so that the counts below concern the renegotiation alone.
  host.reset();
  // The entries differ from those of the setup, so the new offer can't be mistaken for the old
  // one.
  host.setCodecs({{25, 30, 2500, 2, 1280, 720}, {15, 15, 1000, 1, 640, 360}});
  // Control value 9 asks for renegotiation. The codec asked for is 2, which the receiver chose in
  // its setup answer.
  fake.sendUpdate(800, fake.sessionToken(), 4242, 9, 0);
  ASSERT_TRUE(fake.waitForCount("update_media", 1));
  EXPECT_EQ(mediaJson(25, 30, 2500, 2, 1280, 720), fake.receivedOfType("update_media")[0].json["v_media"]);
  EXPECT_EQ(1u, host.count("codecs 2")) << "asked for the current codec\n" << host.dump();
  // The receiver's answer reaches the host's negotiation callback.
  EXPECT_TRUE(host.waitFor("negotiation 25/30/2500/2/1280x720")) << host.dump();
  // The session handles value 9 itself; another value, such as the 5 below, reaches the host as an
  // update.
  EXPECT_EQ(0u, host.count("update 9 0"));

  fake.sendUpdate(801, fake.sessionToken(), 4242, 5, 1);
  EXPECT_TRUE(host.waitFor("update 5 1")) << host.dump();
}

TEST_P(CtrlSessionTest, RenegotiationWithoutAgreedMediaAsksForAnyCodec) {
  FakeReceiver& fake = startReceiver();  // its setup answer carries no media
  connect();
  // Set only after connecting, so the setup went out without these entries and the offer must come
  // from the renegotiation.
  host.setCodecs({{25, 30, 2500, 1, 1280, 720}});
  fake.sendUpdate(800, fake.sessionToken(), 4242, 9, 0);
  ASSERT_TRUE(fake.waitForCount("update_media", 1));
  EXPECT_EQ(2u, host.count("codecs 255")) << host.dump();  // the setup's and this one
}

TEST_P(CtrlSessionTest, ReceiverMediaChangeIsAnsweredWithHostResult) {
  FakeReceiver& fake = startReceiver();
  connect();
  // An arbitrary result that must come back to the receiver as the error code, whether or not its
  // request had media.
  host.negotiation_result = 3;
  struct Case {
    std::optional<Json::Value> media;
    const char* hostSees;
  };
  const Case cases[] = {{mediaJson(20, 30, 1800, 1, 1280, 720), "negotiation 20/30/1800/1/1280x720"},
                        {std::nullopt, "negotiation none"}};
  // Counts the answers to wait for and also keeps the request numbers apart, 700 and 701.
  size_t answered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostSees);
    fake.sendUpdateMedia(700 + static_cast<int>(answered), fake.sessionToken(), 4242, c.media);
    ASSERT_TRUE(fake.waitForCount("update_media_rsp", ++answered));
    Received rsp = fake.receivedOfType("update_media_rsp").back();
    EXPECT_EQ(3, rsp.json["error_code"].asInt());
    // The answer has media exactly when the request had some.
    EXPECT_EQ(c.media.has_value(), rsp.json.isMember("v_media"));
    if (c.media) {
      EXPECT_EQ(*c.media, rsp.json["v_media"]);
    }
    EXPECT_EQ(1u, host.count(c.hostSees)) << host.dump();
  }
}

TEST_P(CtrlSessionTest, FiniEndsConnectedCallBeforeLoopStops) {
  FakeReceiver& fake = startReceiver();
  connect();
  FiniOvraSender();
  // Finishing the sender has already ended the session, so TearDown() must not be given the old
  // handle.
  session = nullptr;
  // Needs no waiting: the loop has stopped, so the end has either been reported by now or never
  // will be.
  EXPECT_EQ(1u, host.count("end 0")) << host.dump();
  EXPECT_FALSE(OvEventCtx::instance().hasLoopThread());
  EXPECT_TRUE(fake.waitForCount("hangup", 1, 1000ms)) << LogCapture::instance().dump();
}

TEST_P(CtrlSessionTest, OneSessionAtATime) {
  startReceiver();
  connect();
  // While the first session exists, a second one is refused with a null handle.
  EXPECT_EQ(nullptr, create());
  DestroyOvraSession(session);
  ASSERT_TRUE(host.waitFor("end 0")) << host.dump();
  session = create();
  EXPECT_NE(nullptr, session);
  // Each setup asks for codec type 255 once, so a count of two shows that the second session got
  // past its login.
  EXPECT_TRUE(waitUntil([&] { return host.count("codecs 255") == 2; })) << host.dump();
}

TEST_P(CtrlSessionTest, HostRefusingMediaIsNotToldOfTimeout) {
  // The host refuses the media but still records the open event, so connect() succeeds.
  host.open_media_result = 1;
  FakeReceiver& fake = startReceiver();
  auto started = std::chrono::steady_clock::now();
  connect();
  // Sleeps past the 3 s deadline to show that the timer was stopped once the host had given its
  // answer.
  std::this_thread::sleep_until(started + 3300ms);
  // The open event stands alone, with neither an end nor a timeout after it.
  EXPECT_EQ(1u, host.eventsExcept("codecs").size()) << host.dump();
  EXPECT_EQ(0u, fake.receivedOfType("heart_beat").size());
}

// The sender drops its first datagram and one in three after it; the transaction store resends.
using LossyUdpTest = CtrlSessionTest;

TEST_P(LossyUdpTest, LoginAndSetupCompleteThroughResends) {
  // Set before the session is created, whose transport then drops datagrams at a rate of one in
  // three.
  SetOvraTestCtrlLostDen(3);
  FakeReceiver& fake = startReceiver();
  connect();
  EXPECT_GE(fake.receivedOfType("login").size(), 2u);
  EXPECT_GE(fake.receivedOfType("setup").size(), 1u);
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_DEBUG, "------------- test  lostrate = 1/3"));
}

// A receiver floods distinct request numbers: the transaction store stays small (its own test
// counts the records) and the loop keeps the heartbeat's schedule meanwhile.
using UdpFloodTest = CtrlSessionTest;

TEST_P(UdpFloodTest, DistinctRequestFloodKeepsHeartbeatsOnSchedule) {
  FakeReceiver& fake = startReceiver();
  connect();
  // Two beats first, so that the schedule is known to run before the flood begins.
  ASSERT_TRUE(fake.waitForCount("heart_beat", 2));
  auto floodStart = std::chrono::steady_clock::now();
  for (int seq = 1000; seq < 101000; ++seq) {  // a wrong token: answered, nothing reaches the host
    fake.sendRaw("{\"msg\":\"foo\",\"seq\":" + std::to_string(seq) + ",\"token\":\"x\"}\n" + '\0');
  }
  std::this_thread::sleep_for(kHeartbeatUnit * 3);
  std::vector<std::chrono::steady_clock::time_point> beats;
  for (const Received& beat : fake.receivedOfType("heart_beat")) beats.push_back(beat.at);
  // The present time closes the list, so heartbeats that stopped during the flood show up as one
  // long last gap.
  beats.push_back(std::chrono::steady_clock::now());
  for (size_t i = 1; i < beats.size(); ++i) {
    // Gaps that ended before the flood say nothing about it.
    if (beats[i] < floodStart) continue;
    EXPECT_LE(beats[i] - beats[i - 1], kHeartbeatUnit * 10) << "heartbeat " << i;
  }
  // Shows that the flood was really worked on and didn't just get lost on the way.
  EXPECT_GT(fake.receivedOfType("common_rsp").size(), 0u);
  EXPECT_EQ(0u, host.count("end -17")) << host.dump();
}

INSTANTIATE_TEST_SUITE_P(Udp, UdpFloodTest, ::testing::Values(Transport::Udp));

// A receiver that vanishes mid-call (its socket closed, as when its process dies): over TCP the
// connection's end ends the call at once; over UDP the port is unreachable and the heartbeats go
// unanswered until the lost maximum ends it. Either way the host hears the end once and the loop
// stays calm meanwhile.
using VanishedReceiverTest = CtrlSessionTest;

TEST_P(VanishedReceiverTest, EndsTheCallWithTheRightCode) {
  const bool udp = GetParam() == Transport::Udp;
  // With a maximum of 5 the UDP call ends on the sixth silent tick, not the sixteenth.
  SetOvraHeartbeatPara(1, 5, 3);
  startReceiver();
  connect();
  // RUSAGE_SELF counts the processor time of all threads in the process, the loop thread included.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  receiver.reset();
  ASSERT_TRUE(host.waitFor(udp ? "end -17" : "end -6")) << host.dump();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  const auto cpuMs = [](const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
  };
  // Over UDP the wait lasts up to about six ticks of 100 ms, so a loop spinning all that time
  // would use around twice the limit.
  EXPECT_LT(cpuMs(after) - cpuMs(before), 300) << "the loop spun on the unreachable receiver";
  // Five more units give a second end the time to show up.
  std::this_thread::sleep_for(kHeartbeatUnit * 5);
  EXPECT_EQ(1u, host.count(udp ? "end -17" : "end -6")) << host.dump();
}

INSTANTIATE_TEST_SUITE_P(Transports, VanishedReceiverTest, ::testing::Values(Transport::Tcp, Transport::Udp),
                         [](const auto& info) { return info.param == Transport::Tcp ? "Tcp" : "Udp"; });

using TcpConnectionTest = CtrlSessionTest;

TEST_P(TcpConnectionTest, LostConnectionEndsConnectedCall) {
  FakeReceiver& fake = startReceiver();
  connect();
  fake.closeConnection();
  // The same number as a connect timeout, but it arrives as the end of a call, since the session
  // was connected.
  ASSERT_TRUE(host.waitFor("end -6")) << host.dump();
  // The session passes through the call-over state first and comes back to the initial state once.
  EXPECT_EQ(1u, LogCapture::instance().countContaining("to OVRA2_AGENT_STATE_INIT"));
}

// A dropped client session may still read what arrived with the message that ended it (here in
// the same TCP segment, before its deletion comes up in the loop's queue): it reaches nobody.
TEST_P(TcpConnectionTest, MessageBehindARefusedLoginReachesNobody) {
  FakeReceiver& fake = startReceiver();
  // The receiver keeps quiet so that the test can write the login answer itself and put another
  // message right behind it.
  fake.setAnswer("login", Answer::Silent);
  session = create();
  ASSERT_NE(nullptr, session);
  ASSERT_TRUE(fake.waitForCount("login", 1));
  std::string refusal = "{\"error\":5,\"ft\":1,\"msg\":\"login_rsp\",\"seq\":0,\"tokon\":\"\",\"version\":1}\n";
  std::string media = "{\"msg\":\"update_media\",\"seq\":1,\"session\":4242,\"tokon\":\"\",\"v_media\":" +
                      jsonWriteFast(mediaJson(20, 30, 1800, 1, 1280, 720)) + "}\n";
  // Both texts go out in one write, so the second can already be waiting when the first one ends
  // the session.
  fake.sendRaw(refusal + '\0' + media + '\0');
  ASSERT_TRUE(host.waitFor("error 5")) << host.dump();
  // Sends an empty task through the loop, so that work queued ahead of it is finished before the
  // checks.
  runOnLoopAndWait([] {});
  EXPECT_EQ(std::vector<std::string>{"error 5"}, host.eventsExcept("codecs")) << host.dump();
  EXPECT_EQ(0u, fake.receivedOfType("update_media_rsp").size());
}

// Each suite name needs an instantiation of its own; the aliases of the one fixture let a suite
// pick its transports.
INSTANTIATE_TEST_SUITE_P(Tcp, TcpConnectionTest, ::testing::Values(Transport::Tcp));

INSTANTIATE_TEST_SUITE_P(Udp, LossyUdpTest, ::testing::Values(Transport::Udp));

// The lambda puts the transport's name into the test names in place of an index.
INSTANTIATE_TEST_SUITE_P(Transports, CtrlSessionTest, ::testing::Values(Transport::Tcp, Transport::Udp),
                         [](const auto& info) { return info.param == Transport::Tcp ? "Tcp" : "Udp"; });

}  // namespace

}  // namespace ovra
