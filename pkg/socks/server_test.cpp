#include "pkg/socks/server.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <future>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "pkg/cipher/kinds.h"
#include "pkg/cipher/simple/simple.h"
#include "pkg/socks/errors.h"
#include "pkg/util/listen.h"
#include "tests/support/net.h"
#include "tests/support/process.h"

namespace socks {
namespace {

using testsupport::Socket;
using testsupport::TargetServer;

class CapturingLogger final : public util::Logger {
 public:
  void Log(util::Level, std::string_view message) override {
    std::lock_guard l(mu);
    lines.emplace_back(message);
  }
  bool Enabled(util::Level) const override { return true; }
  void SetDebug(bool) override {}
  void SetLabel(std::string) override {}
  // The session records written so far.
  std::vector<Json::Value> Records() {
    std::lock_guard l(mu);
    std::vector<Json::Value> out;
    for (const auto& line : lines) {
      Json::Value v;
      if (!line.empty() && line[0] == '{' && Json::Reader().parse(line, v)) out.push_back(v);
    }
    return out;
  }
  bool WaitForRecords(size_t n) {
    for (int i = 0; i < 500; ++i) {
      if (Records().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::mutex mu;
  std::vector<std::string> lines;
};

class FixedTokens final : public Authenticator {
 public:
  util::Error Authenticate(Request& r) override {
    if (r.Client->Token == "good") return {};
    if (r.Client->Token == "policy-error") return util::Error::New("quota exceeded");
    return ErrAuthFailed;
  }
};

// Refuses destination ports 7777; allows everything else.
class PortRule final : public RuleSet {
 public:
  std::pair<Context, bool> Allow(Context ctx, const Request& r) override { return {ctx, r.DestAddr.Port != 7777}; }
};

// Counts what the gateway reports.
class CountingState final : public State {
 public:
  void IncInflightConn(uint64_t n) override { inflightConn += n; }
  void DecInflightConn(uint64_t n) override { inflightConn -= n; }
  void IncInflightAccept(uint64_t n) override { inflightAccept += n; }
  void DecInflightAccept(uint64_t n) override { inflightAccept -= n; }
  void IncErr(uint64_t n) override { errors += n; }
  void IncAuthFailed(uint64_t) override {}
  void IncPanic(uint64_t n) override { panics += n; }
  void IncBytesIn(uint64_t) override {}
  void IncBytesOut(uint64_t) override {}
  std::atomic<int64_t> inflightConn{0}, inflightAccept{0}, errors{0}, panics{0};
};

// Speaks the tunnel's client side with the table cipher, on a blocking socket.
class TunnelClient {
 public:
  explicit TunnelClient(int port) : sock(port) { key.Set(simple::kDefaultTableKey); }
  bool Send(std::string plain) {
    for (auto& c : plain) c = static_cast<char>(key.table[static_cast<uint8_t>(c)]);
    return sock.SendAll(plain);
  }
  std::string Recv(size_t n) { return decode(sock.RecvExactly(n)); }
  std::string RecvAll() { return decode(sock.RecvAll()); }

  static std::string M1(const std::string& token) {
    auto m = protocolV5::EncodeAuth(token, "openid", std::vector<uint8_t>(16, 0xab));
    return std::string(m.begin(), m.end());
  }
  static std::string Connect(uint8_t cmd, int port) {
    return std::string{
        5, static_cast<char>(cmd), 0, 1, 127, 0, 0, 1, static_cast<char>(port >> 8), static_cast<char>(port & 255)};
  }

  Socket sock;

 private:
  std::string decode(std::string s) {
    std::array<uint8_t, 256> inverse{};
    for (int i = 0; i < 256; ++i) inverse[key.table[i]] = static_cast<uint8_t>(i);
    for (auto& c : s) c = static_cast<char>(inverse[static_cast<uint8_t>(c)]);
    return s;
  }
  simple::Key key;
};

const std::string kGreeting("\x05\x01\x00", 3);
std::string u32(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
// The rejected authentication reply carrying `reason`, after the method reply when asked.
std::string rejection(const std::string& reason, bool withMethodReply) {
  return (withMethodReply ? std::string("\x05\x00", 2) : "") + std::string("\x01\xff", 2) +
         u32(uint32_t(reason.size())) + reason;
}

class Gateway : public ::testing::Test {
 protected:
  void SetUp() override {
    cipher::RegisterCiphers();
    config->Logger = log;
    config->AuthMethods = {std::make_shared<FixedTokens>()};
    config->Rules = std::make_shared<PortRule>();
    config->State = state;
    server = std::make_unique<Server>(config, rt);
    ASSERT_FALSE(server->InitCipher());
    auto listener = util::Listen(rt.Context(), "127.0.0.1:0");
    ASSERT_FALSE(listener.err);
    port = listener.value->local_endpoint().port();
    asio::co_spawn(rt.Context(), server->Serve(listener.value), asio::detached);
    acceptor = listener.value;
  }
  void TearDown() override {
    asio::post(acceptor->get_executor(), [a = acceptor] { a->close(); });
    rt.Stop();
  }

  // Declared before the runtime: sessions it drops at the end still refer to them.
  std::shared_ptr<CapturingLogger> log = std::make_shared<CapturingLogger>();
  std::shared_ptr<ServerConfig> config = std::make_shared<ServerConfig>();
  std::shared_ptr<CountingState> state = std::make_shared<CountingState>();
  std::unique_ptr<Server> server;
  util::Runtime rt{2};
  std::shared_ptr<asio::ip::tcp::acceptor> acceptor;
  int port = 0;
};

// A stop asked for the moment the listener is up (SIGTERM right after the readiness notice) ends the serving.
TEST_F(Gateway, CloseAtReadinessEndsServing) {
  auto served = std::async(
      std::launch::async, [this] { return server->ListenAndServe("tcp", "127.0.0.1:0", [this] { server->Close(); }); });
  const bool ended = served.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!ended) server->Close();  // the listener is set by now: let the thread end
  EXPECT_TRUE(ended) << "still serving after a close at readiness";
  EXPECT_FALSE(served.get());
}

TEST_F(Gateway, BadInputEndsOnlyThatConnection) {
  std::string m1 = TunnelClient::M1("good");
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
    std::string answer;  // what the client reads back, deciphered
  } cases[] = {
      {"huge token length", std::string(1, '\x01') + std::string(16, 'i') + u32(0x7fffffff),
       "socks: new client - failed to Identify connect: token length 2147483647 exceeds the limit of 65536 bytes", ""},
      {"wrong version byte", std::string(40, '\x02'),
       "socks: new client - failed to Identify connect: invalid protoc version 2", ""},
      {"truncated authentication", m1.substr(0, 20), "socks: new client - failed to Identify connect: unexpected EOF",
       ""},
      {"wrong greeting version", m1 + std::string("\x04\x01\x00", 3),
       "socks: check version - unsupported SOCKS version: [4]", ""},
      {"garbage request", m1 + kGreeting + std::string("\x05\x01\x00\x09\x01\x02", 6),
       "socks: parse request header - failed to readAddrSpec: Unrecognized address type",
       rejection("socks: parse request header - failed to readAddrSpec: Unrecognized address type", true)},
  };
  size_t expected = 0;
  for (const auto& c : cases) {
    TunnelClient client(port);
    client.Send(c.bytes);
    client.sock.ShutdownWrite();
    EXPECT_EQ(client.RecvAll(), c.answer) << c.name;
    ASSERT_TRUE(log->WaitForRecords(++expected)) << c.name;
    EXPECT_EQ(log->Records().back()["error"].asString(), c.error) << c.name;
  }

  TargetServer echo(TargetServer::Echo);
  TunnelClient good(port);
  good.Send(m1 + kGreeting + TunnelClient::Connect(1, echo.Port()));
  EXPECT_EQ(good.Recv(2), std::string("\x05\x00", 2));
  EXPECT_EQ(good.Recv(2), std::string("\x01\x00", 2));
  std::string reply = good.Recv(10);
  EXPECT_EQ(reply.substr(0, 4), std::string("\x05\x00\x00\x01", 4)) << "the gateway still serves";
  good.Send("ping");
  EXPECT_EQ(good.Recv(4), "ping");
}

TEST_F(Gateway, ReplyCodes) {
  int closed = testsupport::FreePort();
  struct Case {
    const char* name;
    std::string token;
    std::string request;
    std::string answer;  // after the method reply
    std::string error;   // in the record; "" for none
  } cases[] = {
      {"refused connect", "good", TunnelClient::Connect(1, closed),
       std::string("\x01\x00\x05\x05\x00\x01\0\0\0\0\0\0", 12),
       "socks: handleRequest Connect to 127.0.0.1:" + std::to_string(closed) +
           " failed: dial tcp 127.0.0.1:" + std::to_string(closed) + ": connect: connection refused"},
      {"connect blocked by rules", "good", TunnelClient::Connect(1, 7777),
       std::string("\x01\x00\x05\x02\x00\x01\0\0\0\0\0\0", 12),
       "socks: handleRequest Connect to 127.0.0.1:7777 blocked by rules"},
      {"bind allowed", "good", TunnelClient::Connect(2, 80), std::string("\x01\x00\x05\x07\x00\x01\0\0\0\0\0\0", 12),
       ""},
      {"bind blocked", "good", TunnelClient::Connect(2, 7777), std::string("\x01\x00\x05\x02\x00\x01\0\0\0\0\0\0", 12),
       "socks: handleRequest Bind to 127.0.0.1:7777 blocked by rules"},
      {"associate allowed", "good", TunnelClient::Connect(3, 80),
       std::string("\x01\x00\x05\x07\x00\x01\0\0\0\0\0\0", 12), ""},
      {"unknown command", "good", TunnelClient::Connect(9, 80), std::string("\x01\x00\x05\x07\x00\x01\0\0\0\0\0\0", 12),
       "socks: handleRequest unsupported command: 9"},
      {"policy error is answered with rule failure", "policy-error", TunnelClient::Connect(1, 80),
       std::string("\x01\x00\x05\x02\x00\x01\0\0\0\0\0\0", 12),
       "socks: handleRequest failed to check rules: quota exceeded"},
      {"rejected token", "bad", TunnelClient::Connect(1, 80),
       rejection("socks: SendReplyAuthFailed - AUTH_FAILED", false), ""},
  };
  size_t n = 0;
  for (const auto& c : cases) {
    TunnelClient client(port);
    client.Send(TunnelClient::M1(c.token) + kGreeting + c.request);
    EXPECT_EQ(client.Recv(2), std::string("\x05\x00", 2)) << c.name;
    EXPECT_EQ(client.Recv(c.answer.size()), c.answer) << c.name;
    client.sock.ShutdownWrite();
    ASSERT_TRUE(log->WaitForRecords(++n)) << c.name;
    auto rec = log->Records().back();
    if (std::string(c.name) == "rejected token") {
      EXPECT_EQ(rec["error"].asString(), "socks: SendReplyAuthFailed - AUTH_FAILED");
    } else {
      EXPECT_EQ(rec["error"].asString(), c.error) << c.name;
    }
    EXPECT_EQ(rec["logId"].asString(), "abababababababababababababababab") << c.name;
  }
}

TEST_F(Gateway, WebErrorIsAnsweredWithAPage) {
  config->ErrWrap = [](const util::Error& err) {
    return NewWebError("blocked: " + err.Text(), "<h1>unreachable</h1>");
  };
  TunnelClient client(port);
  client.Send(TunnelClient::M1("good") + kGreeting + TunnelClient::Connect(1, testsupport::FreePort()));
  EXPECT_EQ(client.Recv(4), std::string("\x05\x00\x01\x00", 4));
  EXPECT_EQ(client.Recv(10), std::string("\x05\x00\x00\x01\x01\x02\x03\x04\x00\x00", 10)) << "a dialled-looking reply";
  std::string page = client.RecvAll();
  EXPECT_EQ(page.substr(0, page.find("\r\n")), "HTTP/1.1 500 Internal Server Error") << page;
  EXPECT_NE(page.find("<h1>unreachable</h1>"), std::string::npos);
}

TEST_F(Gateway, FinishersAreOfferedTheRequestAndCanSuppressTheRecord) {
  struct Counting final : Finisher {
    explicit Counting(bool goOn) : goOn(goOn) {}
    bool Handle(const Request& r) override {
      command = r.Command();
      ++calls;
      return goOn;
    }
    bool goOn;
    std::atomic<int> calls{0}, command{0};
  };
  auto first = std::make_shared<Counting>(false), second = std::make_shared<Counting>(true);
  config->FinishMethods = {first, second};
  TunnelClient client(port);
  client.Send(TunnelClient::M1("good") + kGreeting + TunnelClient::Connect(2, 80));
  EXPECT_EQ(client.Recv(14).substr(4, 2), std::string("\x05\x07", 2));
  client.sock.ShutdownWrite();
  client.RecvAll();
  for (int i = 0; i < 200 && first->calls == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(first->command, 2);
  EXPECT_EQ(second->calls, 0) << "the first refusal ends the finish";
  EXPECT_TRUE(log->Records().empty()) << "no record";
}

TEST_F(Gateway, ClientIdsAreReusedPerToken) {
  auto a = std::make_shared<ClientV1>(), b = std::make_shared<ClientV1>(), c = std::make_shared<ClientV1>();
  auto other = std::make_shared<ClientV1>();
  server->RegisterClient(a, "t");
  server->RegisterClient(b, "t");
  server->RegisterClient(other, "u");
  EXPECT_EQ(a->id, 1u);
  EXPECT_EQ(b->id, 2u);
  EXPECT_EQ(other->id, 1u) << "ids count per token";
  server->UnRegisterClient(a, "t");
  server->RegisterClient(c, "t");
  EXPECT_EQ(c->id, 1u) << "a freed id is handed out again";
  server->UnRegisterClient(b, "t");
  server->UnRegisterClient(c, "t");
  server->UnRegisterClient(other, "u");
  EXPECT_EQ(server->AccountCount(), 0u) << "an account without clients is removed";
}

// Waits until the gateway has ended every connection it accepted.
bool allConnectionsEnded(const CountingState& state) {
  for (int i = 0; i < 500 && state.inflightConn != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return state.inflightConn == 0;
}

TEST_F(Gateway, FailedSwitchToTheNextCipherIsASessionError) {
  config->Keys.NextCipherKey = "too short";
  config->NextCipher = true;
  TargetServer echo(TargetServer::Echo);
  TunnelClient client(port);
  client.Send(TunnelClient::M1("good") + kGreeting + TunnelClient::Connect(1, echo.Port()));
  EXPECT_EQ(client.Recv(4), std::string("\x05\x00\x01\x00", 4));
  EXPECT_EQ(client.Recv(2), std::string("\x05\x00", 2)) << "the reply precedes the switch";
  ASSERT_TRUE(log->WaitForRecords(1));
  EXPECT_EQ(log->Records().back()["error"].asString(),
            "socks: handleRequest socks: next cipher - key size error: need 32 bytes");
  ASSERT_TRUE(allConnectionsEnded(*state));
  EXPECT_EQ(state->errors, 1);
}

// Throws from the rule check, which runs while the client is registered.
class ThrowingRule final : public RuleSet {
 public:
  std::pair<Context, bool> Allow(Context, const Request&) override { throw std::runtime_error("rule store gone"); }
};

TEST_F(Gateway, ExceptionWhileRegisteredUnregistersTheClient) {
  config->Rules = std::make_shared<ThrowingRule>();
  TunnelClient client(port);
  client.Send(TunnelClient::M1("good") + kGreeting + TunnelClient::Connect(1, 80));
  client.RecvAll();
  ASSERT_TRUE(allConnectionsEnded(*state));
  EXPECT_EQ(state->panics, 1);
  EXPECT_EQ(state->inflightAccept, 0);
  EXPECT_EQ(server->AccountCount(), 0u) << "no account left with a dangling session";
}

}  // namespace
}  // namespace socks
