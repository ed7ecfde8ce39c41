#include "casting/control/ctrl/ovra2_client_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "casting/base/ov_event_ctx.h"
#include "casting/base/ov_log.h"
#include "casting/base/testing/log_capture.h"
#include "casting/base/testing/loop_environment.h"
#include "casting/control/ctrl/ovra2_call_client.h"
#include "casting/control/tran/ovra_lose_rate.h"
#include "tools/fake_receiver/fake_receiver.h"

namespace ovra {

namespace {

using namespace std::chrono_literals;
using fake_receiver::Answer;
using fake_receiver::FakeReceiver;
using fake_receiver::Options;
using fake_receiver::Received;
using fake_receiver::Transport;

// Registration has to happen before the tests run, so it is done by initializing a namespace-scope
// variable. GoogleTest takes ownership of the environment; the pointer itself is not used again.
[[maybe_unused]] auto* const kLoop = ::testing::AddGlobalTestEnvironment(new OvraLoopEnvironment);

const char* const kPin = "8642";

std::string describe(const Ovra2ChannelInfo& channel) {
  return channel.ip + ":" + std::to_string(channel.port) + "/" + std::to_string(channel.tran_type) + "/" +
         std::to_string(channel.tran_ft) + "/" + std::to_string(channel.payload_type);
}

// A null pointer becomes "none", so a test can tell absent media from media with a codec number.
std::string describe(const std::shared_ptr<VideoMediaInfo>& media) {
  return media ? "codec" + std::to_string(media->codec) : "none";
}

// Both users of a client session; records every event as a line of text.
class RecordingUser : public IOvra2ClientSessionUser, public IOvra2CallUser {
 public:
  void onLogin(const std::string& token, int error) override { add("login " + token + " " + std::to_string(error)); }
  void onConnectionLost(int reason) override { add("lost " + std::to_string(reason)); }
  void onCallAccepted(const Ovra2ChannelInfo& video, std::shared_ptr<VideoMediaInfo> media,
                      const Ovra2ChannelInfo& audio, const Ovra2ChannelInfo& mouse) override {
    add("accepted " + describe(video) + " " + describe(media) + " " + describe(audio) + " " + describe(mouse));
  }
  void onRemoteUpdate(int ctrl, int value) override {
    add("update " + std::to_string(ctrl) + " " + std::to_string(value));
  }
  void onNotify(int status) override { add("notify " + std::to_string(status)); }
  void OnCallEnd(int reason) override { add("end " + std::to_string(reason)); }
  void onSetupRejected(int error) override { add("rejected " + std::to_string(error)); }
  void OnCallHeartBeat(int error) override { add("heartbeat " + std::to_string(error)); }
  void onUpdateMediaRsp(std::shared_ptr<VideoMediaInfo> media) override { add("media_rsp " + describe(media)); }
  void onUpdateMedia(std::shared_ptr<VideoMediaInfo> media) override { add("media " + describe(media)); }

  // Returns a copy, so the test thread can walk the list without the lock while the loop thread
  // keeps appending.
  std::vector<std::string> events() const {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }
  void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
  }
  // Compares whole lines: "notify 4" does not count "notify 40". Login, accepted and other events
  // therefore have to be spelled out with all their values.
  size_t count(const std::string& event) const {
    auto all = events();
    return static_cast<size_t>(std::count(all.begin(), all.end(), event));
  }
  // An event recorded before the call satisfies it at once, which is why tests that run several
  // rounds call clear() in between.
  bool waitFor(const std::string& event, std::chrono::milliseconds timeout = 3000ms) const {
    return waitUntil([&] { return count(event) > 0; }, timeout);
  }
  std::string dump() const {
    std::string all;
    for (const auto& event : events()) all += event + "\n";
    return all;
  }

 private:
  void add(const std::string& event) {
    // Checks the threading rule for each callback: users are called on the loop thread. EXPECT
    // rather than ASSERT, so the event is still recorded after a failure.
    EXPECT_TRUE(OvEventCtx::instance().isLoopThread()) << event;
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
  }
  mutable std::mutex lock_;
  std::vector<std::string> events_;
};

class ClientSessionTest : public ::testing::Test {
 protected:
  // The log capture is one object shared by the whole process; without clearing it, the exact line
  // counts would include earlier tests.
  void SetUp() override { LogCapture::instance().clear(); }
  // Runs even when an ASSERT has left the test early, so the session is gone before the user it
  // points to. The receiver, a local of the test body, has already been destroyed by then.
  void TearDown() override { destroySession(); }

  // Returns as soon as the connection attempt is under way; the login result comes later as an
  // event. It overwrites the session pointer, so a previous session must have gone through
  // destroySession(). The transport type follows the receiver: 1 for TCP, 0 for UDP.
  Ovra2ClientSession& open(FakeReceiver& receiver) {
    settings.ctrl_tran_type = receiver.options().transport == Transport::Tcp ? 1 : 0;
    session = new Ovra2ClientSession(&user, &user, settings);
    session->setTransactionTickPeriod(tick_period);
    EXPECT_EQ(0, session->open("127.0.0.1", receiver.port(), "marlo", kPin));
    return *session;
  }

  // Logs in and makes the call, as the control session does after a successful login.
  std::shared_ptr<Ovra2CallClient> loginAndCall(FakeReceiver& receiver) {
    open(receiver);
    std::string expected = "login " + receiver.options().token + " 0";
    EXPECT_TRUE(user.waitFor(expected)) << user.dump();
    std::shared_ptr<Ovra2CallClient> call;
    // The call is created on the loop thread, and waiting for it makes the capture by reference
    // valid. The issued token is passed even for version 2, where the call ends up carrying the
    // digest instead.
    runOnLoopAndWait([&] { call = session->createCall(receiver.options().token); });
    return call;
  }

  // Sends the setup as the control session does and waits for the receiver's answer.
  void setUp(const std::shared_ptr<Ovra2CallClient>& call, FakeReceiver& receiver) {
    // Counts both outcomes, since a rejected setup is an answer too. rfind with position 0 is a
    // prefix test, and its bool result adds 0 or 1.
    auto answers = [&] {
      size_t n = 0;
      for (const auto& event : user.events()) n += event.rfind("accepted", 0) == 0 || event.rfind("rejected", 0) == 0;
      return n;
    };
    // Taken before sending, so an answer to an earlier setup cannot end the wait.
    size_t before = answers();
    OvraSessionParams params{"127.0.0.1", receiver.port(), 0, 1, kPin, "PC", "", ""};
    // In the message that SetupTest expects, 30002 comes out as vport, 30000 as aport and 3 as
    // device_type.
    call->sendSetup(params, 30002, 30000, 0, 3, 1, 0, nullptr, {});
    // A failing ASSERT returns from this helper only; the calling test goes on and its own checks
    // fail in turn.
    ASSERT_TRUE(waitUntil([&] { return answers() > before; })) << user.dump();
  }

  void destroySession() {
    // Makes a second call harmless: a test may destroy the session itself and TearDown still calls
    // this again.
    if (session == nullptr) return;
    // The users are detached first, so the teardown that follows has nobody to report to. The
    // deletion is then handed to the loop, which owns the session from that moment, instead of
    // running inside this task.
    runOnLoopAndWait([&] {
      session->setSessionUser(nullptr);
      session->setCallUser(nullptr);
      session->ResetTransactionDB();
      OvEventCtx::instance().loop().deleteLater(std::unique_ptr<Ovra2ClientSession>(session));
    });
    runOnLoopAndWait([] {});  // the deletion was posted before this
    session = nullptr;
  }

  // An empty string for "nothing received" turns a missing message into a readable comparison
  // failure; back() on an empty list would be undefined.
  std::string lastText(FakeReceiver& receiver, const std::string& type) {
    auto all = receiver.receivedOfType(type);
    return all.empty() ? std::string() : all.back().text;
  }

  // Read when open() constructs the session, so tests change it beforehand.
  OvraCtxSettings settings;
  RecordingUser user;
  // Owned by the fixture until destroySession() moves it into the unique_ptr given to the loop.
  Ovra2ClientSession* session = nullptr;
  // Time between two resend rounds of the transaction store. UDP tests shorten it to keep their
  // waits small.
  std::chrono::milliseconds tick_period{1000};
};

Options udpOptions() {
  Options options;
  options.transport = Transport::Udp;
  return options;
}

TEST_F(ClientSessionTest, TcpLoginCarriesFtZeroAndNoSenderId) {
  FakeReceiver receiver;
  settings.setSenderId("desk-1");
  open(receiver);
  ASSERT_TRUE(user.waitFor("login tok-7f3a 0")) << user.dump();
  // The keys come out in alphabetical order and the text ends with a newline. sender_id is empty
  // although "desk-1" was set, and seq starts at 0.
  EXPECT_EQ("{\"ft\":0,\"msg\":\"login\",\"pass\":\"8642\",\"sender_id\":\"\",\"seq\":0,\"user\":\"marlo\"}\n",
            lastText(receiver, "login"));
  EXPECT_FALSE(session->hasTransactionDB());
  // The TCP transport logs this when the connection comes up, which precedes the login answer, so
  // no separate wait is needed.
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_INFO, "Keepalive time val: 5,keepalive interval val: 15"));
}

TEST_F(ClientSessionTest, UdpLoginCarriesFtOneAndTheSenderId) {
  FakeReceiver receiver(udpOptions());
  settings.setSenderId("desk-1");
  settings.ctrl_tran_ft = 1;
  open(receiver);
  ASSERT_TRUE(user.waitFor("login tok-7f3a 0")) << user.dump();
  EXPECT_EQ("{\"ft\":1,\"msg\":\"login\",\"pass\":\"8642\",\"sender_id\":\"desk-1\",\"seq\":0,\"user\":\"marlo\"}\n",
            lastText(receiver, "login"));
  // With ctrl_tran_ft 1 over UDP the store exists, and it stays because this receiver also answers
  // with ft 1. The question is asked on the loop thread, where the session does its work.
  runOnLoopAndWait([&] { EXPECT_TRUE(session->hasTransactionDB()); });
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_INFO, "InitTransactionDB now"));
}

// The PIN leaves in two messages, as "pass" in the login and as "pin" in the setup, and the token
// in the setup and in the answer to the update. All of them have gone out before the log is
// searched.
TEST_F(ClientSessionTest, LoggedMessageTextsNeverShowPinOrToken) {
  FakeReceiver receiver;
  auto call = loginAndCall(receiver);
  setUp(call, receiver);
  receiver.sendUpdate(3, receiver.sessionToken(), 4242, 1, 2);
  ASSERT_TRUE(user.waitFor("update 1 2"));
  ASSERT_TRUE(receiver.waitForCount("common_rsp", 1));
  LogCapture& log = LogCapture::instance();
  // These two checks keep the zero counts below from passing merely because nothing was logged.
  EXPECT_GT(log.countContaining("send msg:"), 0u);
  EXPECT_GT(log.countContaining("\"pass\":\"******\""), 0u);
  EXPECT_EQ(0u, log.countContaining(kPin)) << log.dump();
  EXPECT_EQ(0u, log.countContaining("tok-7f3a")) << log.dump();
}

// One setup exchange: the transport, the media the receiver puts into its answer (nullopt for
// none) and the complete event line expected from it.
struct SetupCase {
  const char* name;
  Transport transport;
  std::optional<Json::Value> media;
  const char* accepted;
};

Json::Value codecMedia(int codec) {
  Json::Value media(Json::objectValue);
  media["codec"] = codec;
  return media;
}

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class SetupTest : public ClientSessionTest, public ::testing::WithParamInterface<SetupCase> {};

// Two inputs can be followed into the accepted line: v_tran_ft 1 from the receiver becomes the
// second number after the video port, and audio_tran_type 2 from the settings becomes the first
// one after the audio port.
TEST_P(SetupTest, AcceptedCallGetsItsChannels) {
  Options options;
  options.transport = GetParam().transport;
  options.setup_media = GetParam().media;
  options.v_tran_ft = 1;
  FakeReceiver receiver(options);
  settings.audio_tran_type = 2;
  auto call = loginAndCall(receiver);
  setUp(call, receiver);
  EXPECT_EQ(1u, user.count(GetParam().accepted)) << user.dump();
  // The session id is taken from the receiver's answer; later call messages repeat it.
  EXPECT_EQ(4242, call->session());
  // The same text is expected in all three cases, so the setup request does not depend on the
  // transport or on the media answered. Its seq is 1 because the login used 0.
  EXPECT_EQ(
      "{\"a_tran_ft\":0,\"aport\":30000,\"atran_type\":0,\"cast_type\":0,\"device_type\":3,\"extinfo\":\"\","
      "\"hb_attemps\":15,\"hb_interval\":2,\"mac\":\"\",\"msg\":\"setup\",\"name\":\"PC\",\"pin\":\"8642\","
      "\"player_mode\":0,\"seq\":1,\"tokon\":\"tok-7f3a\",\"v_tran_ft\":0,\"video_codecs\":[],\"vport\":30002,"
      "\"vtran_type\":1}\n",
      lastText(receiver, "setup"));
}

// The payload type at the end of the video channel depends on the codec: 96 without media or with
// codec 1, 123 with codec 2. Audio stays at 37 in each case.
INSTANTIATE_TEST_SUITE_P(
    Channels, SetupTest,
    ::testing::Values(SetupCase{"tcp_no_media", Transport::Tcp, std::nullopt,
                                "accepted 127.0.0.1:41002/1/1/96 none 127.0.0.1:41000/2/0/37 127.0.0.1:41004/0/0/0"},
                      SetupCase{"udp_second_codec", Transport::Udp, codecMedia(2),
                                "accepted 127.0.0.1:41002/1/1/123 codec2 127.0.0.1:41000/2/0/37 "
                                "127.0.0.1:41004/0/0/0"},
                      SetupCase{"tcp_first_codec", Transport::Tcp, codecMedia(1),
                                "accepted 127.0.0.1:41002/1/1/96 codec1 127.0.0.1:41000/2/0/37 "
                                "127.0.0.1:41004/0/0/0"}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

TEST_F(ClientSessionTest, RejectedSetupIsReported) {
  FakeReceiver receiver;
  // Set before the login, so the setup cannot overtake it. The 7 must come back unchanged in the
  // event.
  receiver.setAnswer("setup", Answer::Error, 7);
  auto call = loginAndCall(receiver);
  setUp(call, receiver);
  EXPECT_EQ(1u, user.count("rejected 7")) << user.dump();
}

// One request from the receiver. It is run for both protocol versions, so the cases state only
// whether the token is right and leave its value to the test.
struct ReplyCase {
  const char* name;
  bool rightToken;
  // Sends the request with the given token and seq 5.
  std::function<void(FakeReceiver&, const std::string&)> send;
  const char* reply;  // the sender's answer, "%T" standing for the request's token
  const char* event;  // what the call user hears, or "" for nothing
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyTest : public ClientSessionTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTest, AnswersWithTheRequestsSeqAndToken) {
  // Both versions share one fixture, so each round clears the events, starts its own receiver and
  // destroys its session before the next open().
  for (int version : {1, 2}) {
    SCOPED_TRACE("version " + std::to_string(version));
    user.clear();
    Options options;
    options.version = version;
    FakeReceiver receiver(options);
    auto call = loginAndCall(receiver);
    setUp(call, receiver);
    // With version 2 the right token is the digest, and the issued token is a wrong one.
    std::string token = GetParam().rightToken ? receiver.sessionToken() : options.token + (version == 1 ? "x" : "");
    EXPECT_EQ(receiver.sessionToken(), session->token());
    // Counted after the setup, which leaves the login and accepted events out of the comparison.
    size_t eventsBefore = user.events().size();
    GetParam().send(receiver, token);
    std::string reply = GetParam().reply;
    // Replaces the first "%T" only. Each case must contain one: find() would otherwise return npos
    // and replace() would throw.
    reply.replace(reply.find("%T"), 2, token);
    // Looks at the latest message only. The list cannot be empty, since the login and the setup
    // have already arrived.
    ASSERT_TRUE(receiver.waitFor([&](const auto& all) { return all.back().text == reply; }))
        << lastText(receiver, "common_rsp") << lastText(receiver, "hangup_rsp");
    // The reply may reach the receiver while the handler that sent it is still running. The empty
    // task runs after that handler, so its event, or an unwanted one, is recorded by now.
    runOnLoopAndWait([] {});
    auto events = user.events();
    if (*GetParam().event != '\0') {
      // Exactly one new event; this also guards the back() that follows.
      ASSERT_EQ(eventsBefore + 1, events.size()) << user.dump();
      EXPECT_EQ(GetParam().event, events.back());
    } else {
      EXPECT_EQ(eventsBefore, events.size()) << user.dump();
    }
    destroySession();
  }
}

// Stands for a request type the session has no handler for. The cases expect an answer all the
// same, and no event.
void sendFoo(FakeReceiver& receiver, const std::string& token) {
  Json::Value request(Json::objectValue);
  request["msg"] = "foo";
  request["seq"] = 5;
  request["token"] = token;
  receiver.sendJson(request);
}

// The cases show one pattern: a right token gives error 0, a wrong one gives error -8 and no
// event, and seq 5 is echoed either way. A hangup has its own answer type, which carries session
// 4242 when accepted and -1 when refused. media_status has no event even with the right token,
// because its value goes to OvraLoseRate.
INSTANTIATE_TEST_SUITE_P(
    ReceiverRequests, ReplyTest,
    ::testing::Values(
        ReplyCase{"hangup", true, [](FakeReceiver& r, const std::string& t) { r.sendHangup(5, t, 4242); },
                  "{\"error\":0,\"msg\":\"hangup_rsp\",\"seq\":5,\"session\":4242,\"tokon\":\"%T\"}\n", "end 2"},
        ReplyCase{"hangup_wrong_token", false, [](FakeReceiver& r, const std::string& t) { r.sendHangup(5, t, 4242); },
                  "{\"error\":-8,\"msg\":\"hangup_rsp\",\"seq\":5,\"session\":-1,\"tokon\":\"%T\"}\n", ""},
        ReplyCase{"update", true, [](FakeReceiver& r, const std::string& t) { r.sendUpdate(5, t, 4242, 3, 1); },
                  "{\"error\":0,\"msg\":\"common_rsp\",\"seq\":5,\"tokon\":\"%T\"}\n", "update 3 1"},
        ReplyCase{"update_wrong_token", false,
                  [](FakeReceiver& r, const std::string& t) { r.sendUpdate(5, t, 4242, 3, 1); },
                  "{\"error\":-8,\"msg\":\"common_rsp\",\"seq\":5,\"tokon\":\"%T\"}\n", ""},
        ReplyCase{"notify", true, [](FakeReceiver& r, const std::string& t) { r.sendNotify(5, t, 4242, 6); },
                  "{\"error\":0,\"msg\":\"common_rsp\",\"seq\":5,\"tokon\":\"%T\"}\n", "notify 6"},
        ReplyCase{"notify_wrong_token", false,
                  [](FakeReceiver& r, const std::string& t) { r.sendNotify(5, t, 4242, 6); },
                  "{\"error\":-8,\"msg\":\"common_rsp\",\"seq\":5,\"tokon\":\"%T\"}\n", ""},
        ReplyCase{"media_status", true, [](FakeReceiver& r, const std::string& t) { r.sendMediaStatus(5, t, 12, 3); },
                  "{\"error\":0,\"msg\":\"common_rsp\",\"seq\":5,\"tokon\":\"%T\"}\n", ""},
        ReplyCase{"media_status_wrong_token", false,
                  [](FakeReceiver& r, const std::string& t) { r.sendMediaStatus(5, t, 12, 3); },
                  "{\"error\":-8,\"msg\":\"common_rsp\",\"seq\":5,\"tokon\":\"%T\"}\n", ""},
        ReplyCase{"unknown_type", true, sendFoo, "{\"error\":0,\"msg\":\"common_rsp\",\"seq\":5,\"tokon\":\"%T\"}\n",
                  ""},
        ReplyCase{"unknown_type_wrong_token", false, sendFoo,
                  "{\"error\":-8,\"msg\":\"common_rsp\",\"seq\":5,\"tokon\":\"%T\"}\n", ""}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(ClientSessionTest, MediaStatusStoresTheAudioLossRate) {
  FakeReceiver receiver;
  auto call = loginAndCall(receiver);
  receiver.sendMediaStatus(2, receiver.sessionToken(), 17, 3);
  // The rate is read as soon as the answer is in, so the test relies on the handler storing it
  // before it replies.
  ASSERT_TRUE(receiver.waitForCount("common_rsp", 1));
  EXPECT_EQ(17u, OvraLoseRate::instance().audioLoseRate());
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_INFO, "Set audio_lose_rate:17"));
}

TEST_F(ClientSessionTest, CallMessagesTakeTheNextSequenceNumber) {
  FakeReceiver receiver;
  auto call = loginAndCall(receiver);
  setUp(call, receiver);   // seq 1
  call->sendHeartbeat();   // 2
  call->sendUpdate(4, 1);  // 3
  auto media = std::make_shared<VideoMediaInfo>();
  call->sendUpdateMedia(media);          // 4
  call->sendUpdateMediaRsp(0, nullptr);  // 5: a response that still takes the next number
  call->sendHangup();                    // 6
  // The hangup is sent last and TCP keeps the order, so once it has arrived the four messages
  // before it have too.
  ASSERT_TRUE(receiver.waitForCount("hangup", 1));
  EXPECT_EQ("{\"msg\":\"heart_beat\",\"seq\":2,\"session\":4242,\"tokon\":\"tok-7f3a\"}\n",
            lastText(receiver, "heart_beat"));
  EXPECT_EQ("{\"ctrl\":4,\"msg\":\"update\",\"seq\":3,\"session\":4242,\"tokon\":\"tok-7f3a\",\"value\":1}\n",
            lastText(receiver, "update"));
  // Only the number matters here; the media content is left out of the comparison.
  EXPECT_EQ(4, receiver.receivedOfType("update_media").back().json["seq"].asInt());
  EXPECT_EQ("{\"error_code\":0,\"msg\":\"update_media_rsp\",\"seq\":5,\"session\":4242,\"tokon\":\"tok-7f3a\"}\n",
            lastText(receiver, "update_media_rsp"));
  EXPECT_EQ("{\"msg\":\"hangup\",\"seq\":6,\"session\":4242,\"tokon\":\"tok-7f3a\"}\n", lastText(receiver, "hangup"));
  // The receiver's answers reach the call user.
  EXPECT_TRUE(user.waitFor("heartbeat 0"));
  EXPECT_TRUE(user.waitFor("media_rsp codec1"));
}

// No setup is made first: the request is passed on after the login alone. A request without media
// reaches the user as a null pointer, recorded as "media none".
TEST_F(ClientSessionTest, ReceiverMediaRequestReachesTheCallUser) {
  FakeReceiver receiver;
  auto call = loginAndCall(receiver);
  receiver.sendUpdateMedia(3, receiver.sessionToken(), 4242, codecMedia(2));
  receiver.sendUpdateMedia(4, receiver.sessionToken(), 4242, std::nullopt);
  EXPECT_TRUE(user.waitFor("media codec2"));
  EXPECT_TRUE(user.waitFor("media none"));
}

// The receiver computes the digest with its own code: a wrong constant on either side fails here.
TEST_F(ClientSessionTest, DigestTokenIsUsedFromVersionTwo) {
  Options options;
  options.version = 2;
  FakeReceiver receiver(options);
  auto call = loginAndCall(receiver);
  // The version is learned from the receiver's login answer, and from 2 on the session replaces
  // the issued token with the digest.
  EXPECT_EQ(2, session->version());
  EXPECT_EQ(receiver.sessionToken(), call->token());
  // Shows that the digest really differs; otherwise the check above would also pass if the issued
  // token were still in use.
  EXPECT_NE(options.token, call->token());
  call->sendHeartbeat();
  ASSERT_TRUE(receiver.waitForCount("heart_beat", 1));
  Received beat = receiver.receivedOfType("heart_beat")[0];
  EXPECT_EQ(receiver.sessionToken(), beat.json["tokon"].asString());
  EXPECT_EQ("", beat.fault);
  EXPECT_TRUE(user.waitFor("heartbeat 0"));  // the receiver accepted it
}

TEST_F(ClientSessionTest, TwoMessagesInOneTcpWriteAreBothHandled) {
  FakeReceiver receiver;
  auto call = loginAndCall(receiver);
  std::string token = receiver.sessionToken();
  // Each message ends with a newline and a zero byte, and the zero byte is what separates them. No
  // further bytes follow, so the transport must hand over both messages from what it has already
  // read.
  receiver.sendRaw(std::string("{\"msg\":\"notify\",\"seq\":1,\"session\":1,\"status\":4,\"tokon\":\"") + token +
                   "\"}\n" + '\0' + "{\"msg\":\"notify\",\"seq\":2,\"session\":1,\"status\":5,\"tokon\":\"" + token +
                   "\"}\n" + '\0');
  ASSERT_TRUE(user.waitFor("notify 5"));
  // Comparing the whole list also checks the order and that nothing was reported twice. The extra
  // parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::string>{"login tok-7f3a 0", "notify 4", "notify 5"}), user.events());
}

TEST_F(ClientSessionTest, BrokenTextsAreLoggedAndIgnored) {
  FakeReceiver receiver;
  auto call = loginAndCall(receiver);
  // Three ways to fail: text that is not JSON, JSON that is not an object, and an object without
  // "msg".
  receiver.sendRaw(std::string("{not json") + '\0' + "[1]" + '\0' + "{\"seq\":1}" + '\0');
  receiver.sendNotify(4, receiver.sessionToken(), 1, 9);
  // The valid message was sent last, so its event proves both that the broken ones have been dealt
  // with and that the session survived them.
  ASSERT_TRUE(user.waitFor("notify 9"));
  LogCapture& log = LogCapture::instance();
  // Here the parser's own message follows "err:", so only the beginning is compared. The other two
  // texts parse, have no such message and are matched whole, including the trailing space.
  EXPECT_EQ(1u, log.countContaining("Ovra2ClientSession::parseMsg failed:{not json err:"));
  EXPECT_EQ(1u, log.count(OV_LOG_ERROR, "Ovra2ClientSession::parseMsg failed:[1] "));
  EXPECT_EQ(1u, log.count(OV_LOG_ERROR, "Ovra2ClientSession::parseMsg failed:{\"seq\":1} "));
}

// A receiver's text nested past JsonCpp's own limit once threw out of the loop thread and ended
// the host process; now it is dropped like any broken text and the session goes on.
class HostileTextTest : public ClientSessionTest, public ::testing::WithParamInterface<Transport> {};

TEST_P(HostileTextTest, DeeplyNestedTextIsDroppedAndTheNextMessageHandled) {
  Options options;
  options.transport = GetParam();
  FakeReceiver receiver(options);
  auto call = loginAndCall(receiver);
  // 1100 levels exceed JsonCpp's default limit of 1000, while the text stays short enough to reach
  // the parser over UDP as well.
  receiver.sendRaw(std::string(1100, '[') + '\0');
  receiver.sendNotify(4, receiver.sessionToken(), 1, 9);
  ASSERT_TRUE(user.waitFor("notify 9")) << user.dump();
  EXPECT_EQ(1u, LogCapture::instance().countContaining("Ovra2ClientSession::parseMsg failed:[[[["))
      << LogCapture::instance().dump();
}

INSTANTIATE_TEST_SUITE_P(Transports, HostileTextTest, ::testing::Values(Transport::Tcp, Transport::Udp),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                           return std::string(info.param == Transport::Tcp ? "tcp" : "udp");
                         });

TEST_F(ClientSessionTest, TcpConnectionRefusedIsALostConnection) {
  int port;
  {
    FakeReceiver closed;
    // The port was free a moment ago and its listener is gone when the block ends, so connecting
    // to it is refused.
    port = closed.port();
  }
  session = new Ovra2ClientSession(&user, &user, settings);
  // The attempt starts without an error; the refusal comes later through the event callback, as
  // "lost -6".
  ASSERT_EQ(0, session->open("127.0.0.1", port, "marlo", kPin));
  EXPECT_TRUE(user.waitFor("lost -6")) << user.dump();
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_DEBUG, "the client BEV_EVENT_ERROR"));
}

TEST_F(ClientSessionTest, DestructionResetsTheStoreWithOneLogLine) {
  settings.ctrl_tran_ft = 1;
  for (Transport transport : {Transport::Tcp, Transport::Udp}) {
    SCOPED_TRACE(transport == Transport::Tcp ? "tcp" : "udp");
    Options options;
    options.transport = transport;
    FakeReceiver receiver(options);
    user.clear();
    open(receiver);
    ASSERT_TRUE(user.waitFor("login tok-7f3a 0")) << user.dump();
    // Drops the lines of opening and login, so the count covers the destruction alone.
    LogCapture::instance().clear();
    destroySession();
    // destroySession() resets the store itself and then deletes the session, yet a single line may
    // appear, with either transport.
    EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_INFO, "ResetTransactionDB")) << LogCapture::instance().dump();
  }
}

// Each transport event is logged once and, before the connection is up, loses it once.
TEST_F(ClientSessionTest, TransportEventsAreLoggedOnceEach) {
  const std::pair<const char*, void (Ovra2ClientSession::*)()> events[] = {
      {"OnSocketError", &Ovra2ClientSession::OnSocketError},
      {"OnSocketTimeout", &Ovra2ClientSession::OnSocketTimeout},
      {"OnSocketClose", &Ovra2ClientSession::OnSocketClose},
  };
  // Constructed but not opened, so no real socket event can mix with the ones called by hand.
  session = new Ovra2ClientSession(&user, &user, settings);
  for (const auto& [name, event] : events) {
    SCOPED_TRACE(name);
    LogCapture::instance().clear();
    user.clear();
    // The init-capture copies the member pointer, because C++17 does not let a lambda capture a
    // structured binding directly.
    runOnLoopAndWait([&, event = event] { (session->*event)(); });
    EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_ERROR, name)) << LogCapture::instance().dump();
    EXPECT_EQ((std::vector<std::string>{"lost -6"}), user.events());
  }
}

TEST_F(ClientSessionTest, TcpEndOfStreamIsALostConnection) {
  FakeReceiver receiver;
  auto call = loginAndCall(receiver);
  receiver.closeConnection();
  // The loss is reported with the same -6 after a login as before one.
  EXPECT_TRUE(user.waitFor("lost -6")) << user.dump();
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_ERROR, "OnSocketClose"));
}

TEST_F(ClientSessionTest, OpenFailsForABadAddress) {
  session = new Ovra2ClientSession(&user, &user, settings);
  // The failure is returned at once instead of being reported as an event, because the address is
  // rejected before a connection is tried. The tran_type:1 in the log shows that the settings
  // default to TCP.
  EXPECT_EQ(-1, session->open("not-an-ip", 1, "marlo", kPin));
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_ERROR, "_tran_port open failed not-an-ip:1 tran_type:1"));
}

// ---- UDP: transactions, loss and foreign datagrams ----

TEST_F(ClientSessionTest, UdpLoginNobodyAnswersIsSentSevenTimesInThreeSeconds) {
  FakeReceiver receiver(udpOptions());
  // Without an answer the login's transaction stays open, so the resends run their full course: 1
  // + 3 * 2 = 7 transmissions.
  receiver.setAnswer("login", Answer::Silent);
  settings.ctrl_tran_ft = 1;
  auto start = std::chrono::steady_clock::now();
  open(receiver);
  ASSERT_TRUE(receiver.waitForCount("login", 7, 5000ms));
  // The seventh transmission falls at about 3 s, so this wait ends near 4.2 s, just past the
  // fourth tick.
  std::this_thread::sleep_for(1200ms);  // a fourth tick sends nothing more
  auto logins = receiver.receivedOfType("login");
  ASSERT_EQ(7u, logins.size());
  // Once at once, then twice at each of the first three ticks.
  const int expectedSecond[] = {0, 1, 1, 2, 2, 3, 3};
  for (size_t i = 0; i < logins.size(); ++i) {
    auto at = std::chrono::duration_cast<std::chrono::milliseconds>(logins[i].at - start).count();
    // The tolerance stays below half a tick of 1000 ms, so a transmission cannot pass for one of a
    // neighbouring tick.
    EXPECT_NEAR(expectedSecond[i] * 1000, at, 400) << "transmission " << i;
    // A resend repeats the stored text, with the same seq, so the receiver can recognize it.
    EXPECT_EQ(logins[0].text, logins[i].text);
  }
}

TEST_F(ClientSessionTest, UdpLostLoginIsRecoveredByTheRetransmission) {
  tick_period = 50ms;
  FakeReceiver receiver(udpOptions());
  receiver.dropIncoming(2);  // the first transmission and the first resend are lost
  settings.ctrl_tran_ft = 1;
  open(receiver);
  ASSERT_TRUE(user.waitFor("login tok-7f3a 0")) << user.dump();
  // Four ticks of 50 ms, time enough for an unwanted fourth transmission to show up. Dropped
  // datagrams are in the receiver's list too, hence 3.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(3u, receiver.receivedOfType("login").size());  // answered at the third: no more resends
  EXPECT_EQ(1u, user.count("login tok-7f3a 0"));
}

TEST_F(ClientSessionTest, UdpLateAnswerAfterExpiryIsIgnored) {
  tick_period = 20ms;
  FakeReceiver receiver(udpOptions());
  receiver.setAnswer("login", Answer::Silent);
  settings.ctrl_tran_ft = 1;
  open(receiver);
  ASSERT_TRUE(receiver.waitForCount("login", 7));
  // The tenth tick comes 200 ms after the start; this wait alone is twice that.
  std::this_thread::sleep_for(400ms);  // well past the tenth tick
  Json::Value rsp(Json::objectValue);
  rsp["msg"] = "login_rsp";
  // The seq matches the login, so the answer would be accepted if the transaction were still
  // there.
  rsp["seq"] = 0;
  rsp["tokon"] = "late";
  rsp["error"] = 0;
  rsp["ft"] = 1;
  receiver.sendJson(rsp);
  // No event is expected, so the log line is the only sign that the answer has been handled and
  // the checks below mean something.
  ASSERT_TRUE(waitUntil([] {
    return LogCapture::instance().countContaining("not valid msg,ignore it,opt_type:2") > 0;
  })) << LogCapture::instance().dump();
  EXPECT_EQ(7u, receiver.receivedOfType("login").size());
  EXPECT_TRUE(user.events().empty()) << user.dump();
}

TEST_F(ClientSessionTest, UdpRepeatedAnswersAreDroppedWhileTheStoreExists) {
  FakeReceiver receiver(udpOptions());
  receiver.setAnswer("heart_beat", Answer::Twice);
  settings.ctrl_tran_ft = 1;
  auto call = loginAndCall(receiver);
  call->sendHeartbeat();
  // The line is logged for the second copy, so the first has been handled by then and a count of 1
  // is final.
  ASSERT_TRUE(waitUntil([] { return LogCapture::instance().countContaining("opt_type:1") > 0; }));
  EXPECT_EQ(1u, user.count("heartbeat 0"));
}

TEST_F(ClientSessionTest, UdpLoginRspWithFtZeroRemovesTheStore) {
  Options options = udpOptions();
  // The client offers ft 1 and creates the store; an answer with ft 0 makes it give the store up.
  options.ft = 0;
  FakeReceiver receiver(options);
  receiver.setAnswer("heart_beat", Answer::Twice);
  settings.ctrl_tran_ft = 1;
  auto call = loginAndCall(receiver);
  runOnLoopAndWait([&] { EXPECT_FALSE(session->hasTransactionDB()); });
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_INFO, "receiver not support Transaction,so stop Transaction"));
  call->sendHeartbeat();
  // Without a store both copies of the answer are handled.
  EXPECT_TRUE(waitUntil([&] { return user.count("heartbeat 0") == 2; })) << user.dump();
}

TEST_F(ClientSessionTest, UdpRepeatedRequestGetsTheStoredAnswerAndIsHandledOnce) {
  FakeReceiver receiver(udpOptions());
  settings.ctrl_tran_ft = 1;
  auto call = loginAndCall(receiver);
  // Switched on after the login, so the update is the only request sent twice.
  receiver.setRepeatOutgoing(true);
  receiver.sendUpdate(5, receiver.sessionToken(), 4242, 3, 1);
  ASSERT_TRUE(receiver.waitForCount("common_rsp", 2));
  auto answers = receiver.receivedOfType("common_rsp");
  // The second answer is the stored first one sent again, so even its seq and layout are the same.
  EXPECT_EQ(answers[0].text, answers[1].text);
  runOnLoopAndWait([] {});
  EXPECT_EQ(1u, user.count("update 3 1"));
  EXPECT_EQ(1u, LogCapture::instance().countContaining("RecvMsg resend rsp:"));
}

TEST_F(ClientSessionTest, UdpLossDensityThreeDropsTheFirstFourthAndSeventhDatagram) {
  FakeReceiver receiver(udpOptions());
  settings.test_ctrl_lost_den = 3;
  open(receiver);  // datagram 1: the login, dropped
  std::shared_ptr<Ovra2CallClient> call;
  // The login was dropped, so the call is made with a made-up token; heartbeats go out without a
  // finished login.
  runOnLoopAndWait([&] { call = session->createCall("t"); });
  for (int i = 0; i < 6; ++i) call->sendHeartbeat();  // datagrams 2 to 7, seq 1 to 6
  ASSERT_TRUE(receiver.waitForCount("heart_beat", 4));
  runOnLoopAndWait([] {});
  std::this_thread::sleep_for(100ms);
  std::vector<int> seqs;
  for (const auto& entry : receiver.received()) seqs.push_back(entry.json["seq"].asInt());
  // Datagram n is dropped when n - 1 is a multiple of 3: 1, 4 and 7. Heartbeat seq is n - 1, so 3
  // and 6 are missing next to the login's 0. All received types are collected, so a login that got
  // through would appear here as 0.
  EXPECT_EQ((std::vector<int>{1, 2, 4, 5}), seqs);
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_DEBUG, "------------- test  lostrate = 1/3"));
}

TEST_F(ClientSessionTest, UdpDatagramsFromAnotherAddressOrTooLongAreDropped) {
  FakeReceiver receiver(udpOptions());
  // With the receiver silent, a login event can only come from the datagrams sent by hand below.
  receiver.setAnswer("login", Answer::Silent);
  open(receiver);
  // Over UDP the receiver learns the client's address from the login datagram and cannot send
  // before that.
  ASSERT_TRUE(receiver.waitForPeer());
  std::string rsp = "{\"error\":0,\"ft\":1,\"msg\":\"login_rsp\",\"seq\":0,\"tokon\":\"tok-7f3a\",\"version\":1}\n";
  receiver.sendRawFromOtherPort(rsp + '\0');
  // Cuts the closing brace and newline, adds a field of 1600 characters and closes the object
  // again. The JSON stays valid, so length is the only reason to drop it.
  std::string padded = rsp.substr(0, rsp.size() - 2) + ",\"pad\":\"" + std::string(1600, 'p') + "\"}\n";
  receiver.sendRaw(padded + '\0');
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(user.events().empty()) << user.dump();
  // The same text from the expected port is accepted, which shows that the sender's port was what
  // made the first one fail.
  receiver.sendRaw(rsp + '\0');
  EXPECT_TRUE(user.waitFor("login tok-7f3a 0"));
}

}  // namespace

}  // namespace ovra
