#include "pkg/cipher/aead/aead.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pkg/util/tcp_conn.h"
#include "pkg/util/test_env.h"

namespace aead {
namespace {

using Bytes = std::vector<uint8_t>;

const std::string kKey = "0123456789abcdef0123456789abcdef";
const util::Error kBroken = util::Error::New("broken pipe");

// A connection in memory: reads are served from `input`, every write is recorded whole, and the
// write numbered `failWrite` (from 0) fails once. `onWrite` sees each write before it completes.
class MemConn final : public util::Conn {
 public:
  Bytes input;
  size_t readPos = 0;
  int reads = 0;
  std::vector<Bytes> writes;
  std::optional<size_t> failWrite;
  std::function<void(std::span<const uint8_t>)> onWrite;

  Bytes Sent() const {
    Bytes all;
    for (const auto& w : writes) all.insert(all.end(), w.begin(), w.end());
    return all;
  }

  asio::awaitable<util::IoResult> Read(std::span<uint8_t> buf) override {
    ++reads;
    if (readPos == input.size()) co_return util::IoResult{0, util::ErrEOF};
    size_t n = std::min(buf.size(), input.size() - readPos);
    std::copy_n(input.begin() + static_cast<long>(readPos), n, buf.begin());
    readPos += n;
    co_return util::IoResult{n, {}};
  }
  asio::awaitable<util::IoResult> Write(std::span<uint8_t> buf) override {
    if (onWrite) onWrite(buf);
    if (failWrite == writes.size()) {
      failWrite.reset();
      co_return util::IoResult{0, kBroken};
    }
    writes.emplace_back(buf.begin(), buf.end());
    co_return util::IoResult{buf.size(), {}};
  }
  void Close() override {}
  std::optional<asio::ip::tcp::endpoint> LocalAddr() const override { return std::nullopt; }
  std::optional<asio::ip::tcp::endpoint> RemoteAddr() const override { return std::nullopt; }
  void SetReadDeadline(util::Deadline) override {}
};

template <typename T>
T run(asio::awaitable<T> op) {
  asio::io_context io;
  auto result = asio::co_spawn(io, std::move(op), asio::use_future);
  io.run();
  return result.get();
}

Bytes pattern(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + seed);
  return b;
}

// An "aead" instance bound to `conn` that records and checks salts in `filter` (null: none).
std::shared_ptr<cipher::Block> newBlock(std::shared_ptr<util::Conn> conn, BloomRing* filter = nullptr) {
  auto block = Block([filter] { return filter; }).New(kKey);
  EXPECT_FALSE(block.err);
  block.value->SetSource(std::move(conn));
  return block.value;
}

util::IoResult encrypt(cipher::Block& block, Bytes plain) { return run(block.Encrypt(plain)); }

// Decrypts with `bufSize`-byte reads until an error; returns the bytes and the error.
std::pair<Bytes, util::Error> decryptAll(cipher::Block& block, size_t bufSize = 65536) {
  Bytes got;
  for (;;) {
    Bytes buf(bufSize);
    util::IoResult r = run(block.Decrypt(buf));
    got.insert(got.end(), buf.begin(), buf.begin() + static_cast<long>(r.n));
    if (r.err) return {got, r.err};
  }
}

// The stream that `plains` (one Encrypt each) make on the wire.
Bytes wireOf(std::initializer_list<Bytes> plains) {
  auto conn = std::make_shared<MemConn>();
  auto block = newBlock(conn);
  for (const Bytes& p : plains) EXPECT_FALSE(encrypt(*block, p).err);
  return conn->Sent();
}

// The stream's cipher, worked by hand from the wire layout: the salt in clear, then chunks whose
// length and payload are sealed under counter nonces 0, 1, 2, ... (little-endian).
class handCipher {
 public:
  explicit handCipher(std::span<const uint8_t> salt) {
    std::array<uint8_t, 32> subkey;
    std::string_view info = kSubkeyInfo;
    EXPECT_FALSE(HkdfSha1({reinterpret_cast<const uint8_t*>(kKey.data()), kKey.size()}, salt,
                          {reinterpret_cast<const uint8_t*>(info.data()), info.size()}, subkey));
    aead_ = std::move(ChaCha20Poly1305::New(subkey).value);
  }
  Bytes seal(Bytes plain) {
    plain.resize(plain.size() + kTagSize);
    EXPECT_FALSE(aead_->Seal(nextNonce(), plain));
    return plain;
  }
  std::optional<Bytes> open(std::span<const uint8_t> sealed) {
    Bytes buf(sealed.begin(), sealed.end());
    if (aead_->Open(nextNonce(), buf)) return std::nullopt;
    buf.resize(buf.size() - kTagSize);
    return buf;
  }

 private:
  ChaCha20Poly1305::Nonce nextNonce() {
    ChaCha20Poly1305::Nonce n{};
    for (size_t i = 0; i < 8; ++i) n[i] = static_cast<uint8_t>(counter_ >> (8 * i));
    ++counter_;
    return n;
  }
  std::unique_ptr<ChaCha20Poly1305> aead_;
  uint64_t counter_ = 0;
};

// The payloads of a recorded stream, opened by hand.
std::vector<Bytes> openWire(std::span<const uint8_t> wire) {
  handCipher c(wire.first(32));
  std::vector<Bytes> payloads;
  size_t pos = 32;
  while (pos < wire.size()) {
    auto length = c.open(wire.subspan(pos, 18));
    if (!length) ADD_FAILURE() << "length at " << pos << " does not open";
    if (!length) break;
    size_t n = (size_t{(*length)[0]} << 8) | (*length)[1];
    auto payload = c.open(wire.subspan(pos + 18, n + 16));
    if (!payload) ADD_FAILURE() << "payload at " << pos << " does not open";
    if (!payload) break;
    payloads.push_back(*payload);
    pos += 18 + n + 16;
  }
  return payloads;
}

TEST(AeadBlock, KeyMustBe32Bytes) {
  RegisterKind();
  for (size_t size : {0, 16, 31, 33, 44}) {
    auto block = cipher::Open("aead", std::string(size, 'k'));
    EXPECT_EQ(block.err.Text(), "key size error: need 32 bytes") << size;
  }
  auto block = cipher::Open("aead", kKey);
  ASSERT_FALSE(block.err);
  EXPECT_EQ(block.value->SaltSize(), 32);
}

// Payloads are whole 128-byte blocks (16256 bytes) but the last, so the cipher stays on its fast path.
TEST(AeadBlock, EncryptWritesSaltOnceThenUpToFourWholeChunksPerWrite) {
  static_assert(kSentPayload == 16256);
  struct Case {
    size_t size;
    std::vector<size_t> payloads;
    std::vector<size_t> chunksPerWrite;
  } cases[] = {
      {0, {}, {}},
      {1, {1}, {1}},
      {16256, {16256}, {1}},
      {16383, {16256, 127}, {2}},
      {40000, {16256, 16256, 7488}, {3}},
      {65024, {16256, 16256, 16256, 16256}, {4}},
      {70000, {16256, 16256, 16256, 16256, 4976}, {4, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    auto conn = std::make_shared<MemConn>();
    auto block = newBlock(conn);
    Bytes plain = pattern(c.size);
    util::IoResult r = encrypt(*block, plain);
    ASSERT_FALSE(r.err);
    EXPECT_EQ(r.n, c.size);

    std::vector<size_t> writeSizes{32};
    size_t chunk = 0;
    for (size_t chunks : c.chunksPerWrite) {
      size_t size = 0;
      for (size_t end = chunk + chunks; chunk < end; ++chunk) size += 2 + 16 + c.payloads[chunk] + 16;
      writeSizes.push_back(size);
    }
    std::vector<size_t> gotSizes;
    for (const auto& w : conn->writes) gotSizes.push_back(w.size());
    EXPECT_EQ(gotSizes, writeSizes);

    Bytes wire = conn->Sent();
    std::vector<size_t> payloadSizes;
    Bytes joined;
    for (const Bytes& p : openWire(wire)) {
      payloadSizes.push_back(p.size());
      joined.insert(joined.end(), p.begin(), p.end());
    }
    EXPECT_EQ(payloadSizes, c.payloads);
    EXPECT_EQ(joined, plain);

    auto in = std::make_shared<MemConn>();
    in->input = wire;
    auto receiver = newBlock(in);
    auto [got, err] = decryptAll(*receiver);
    EXPECT_EQ(err, util::ErrEOF);
    EXPECT_EQ(got, plain);
  }
}

TEST(AeadBlock, LaterEncryptsContinueTheStream) {
  auto conn = std::make_shared<MemConn>();
  auto block = newBlock(conn);
  const Bytes a = pattern(5, 1), b = pattern(20000, 2);
  for (const Bytes& plain : {a, Bytes{}, b}) ASSERT_FALSE(encrypt(*block, plain).err);
  EXPECT_EQ(conn->writes.size(), 3u) << "one salt, then one write per call with data";
  const std::vector<Bytes> want = {a, Bytes(b.begin(), b.begin() + kSentPayload),
                                   Bytes(b.begin() + kSentPayload, b.end())};
  EXPECT_EQ(openWire(conn->Sent()), want);
}

TEST(AeadBlock, SmallReaderDrainsAChunkWithoutReadingAgain) {
  auto in = std::make_shared<MemConn>();
  in->input = wireOf({pattern(100)});
  auto block = newBlock(in);
  Bytes got;
  for (int call = 0; call < 10; ++call) {
    Bytes buf(10);
    util::IoResult r = run(block->Decrypt(buf));
    ASSERT_FALSE(r.err);
    ASSERT_EQ(r.n, 10u) << call;
    got.insert(got.end(), buf.begin(), buf.end());
    EXPECT_EQ(in->reads, 2) << "call " << call;  // the salt, then the whole chunk, both on the first call
  }
  EXPECT_EQ(got, pattern(100));
  Bytes buf(10);
  EXPECT_EQ(run(block->Decrypt(buf)).err, util::ErrEOF);
}

TEST(AeadBlock, LargeReaderTakesEveryWholeChunkReceivedInOneCall) {
  const Bytes a = pattern(100, 1), b = pattern(16383, 2), c = pattern(50, 3);
  auto in = std::make_shared<MemConn>();
  in->input = wireOf({a, b, c});
  auto block = newBlock(in);
  Bytes buf(16500);  // the first two chunks and 17 bytes of the third
  util::IoResult r = run(block->Decrypt(buf));
  ASSERT_FALSE(r.err);
  Bytes want = a;
  want.insert(want.end(), b.begin(), b.end());
  want.insert(want.end(), c.begin(), c.begin() + static_cast<long>(buf.size() - a.size() - b.size()));
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + static_cast<long>(r.n)), want) << "filled up, the third chunk cut";
  EXPECT_EQ(in->reads, 2) << "the salt, then everything at once";
  r = run(block->Decrypt(buf));
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + static_cast<long>(r.n)), Bytes(c.end() - 33, c.end()));
}

TEST(AeadBlock, LengthFieldTopBitsAreIgnored) {
  for (uint16_t field : {0x0005, 0x4005, 0x8005, 0xC005}) {
    SCOPED_TRACE(field);
    Bytes wire = pattern(32, 9);  // the salt
    handCipher c(wire);
    const Bytes payload = {'h', 'e', 'l', 'l', 'o'};
    const Bytes length = c.seal({static_cast<uint8_t>(field >> 8), static_cast<uint8_t>(field)});
    const Bytes sealedPayload = c.seal(payload);
    wire.insert(wire.end(), length.begin(), length.end());
    wire.insert(wire.end(), sealedPayload.begin(), sealedPayload.end());
    auto in = std::make_shared<MemConn>();
    in->input = wire;
    auto block = newBlock(in);
    auto [got, err] = decryptAll(*block);
    EXPECT_EQ(got, payload);
    EXPECT_EQ(err, util::ErrEOF);
  }
}

// Two chunks (100 and 50 bytes); a changed byte fails the chunk it lies in, and nothing of that
// chunk reaches the caller.
TEST(AeadBlock, TamperedChunkDeliversNothing) {
  const Bytes first = pattern(100, 1), second = pattern(50, 2);
  const Bytes wire = wireOf({first, second});
  const size_t chunk2 = 32 + 18 + 100 + 16;
  struct Case {
    const char* where;
    size_t offset;
    size_t deliveredBefore;
  } cases[] = {
      {"salt", 3, 0},
      {"first sealed length", 32, 0},
      {"second sealed length", chunk2 + 1, 100},
      {"second length tag", chunk2 + 17, 100},
      {"second payload", chunk2 + 18 + 10, 100},
      {"second payload tag", wire.size() - 1, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    auto in = std::make_shared<MemConn>();
    in->input = wire;
    in->input[c.offset] ^= 0x20;
    auto block = newBlock(in);
    if (c.deliveredBefore) {
      Bytes buf(4096);
      util::IoResult r = run(block->Decrypt(buf));
      ASSERT_FALSE(r.err);
      EXPECT_EQ(Bytes(buf.begin(), buf.begin() + static_cast<long>(r.n)), first);
    }
    Bytes buf(4096, 0xEE);
    util::IoResult r = run(block->Decrypt(buf));
    EXPECT_EQ(r.err, ErrOpen);
    EXPECT_EQ(r.n, 0u);
    EXPECT_EQ(buf, Bytes(4096, 0xEE));
  }
}

TEST(AeadBlock, TruncatedStreamDeliversNoPartOfTheCutChunk) {
  const Bytes first = pattern(100, 1);
  const Bytes wire = wireOf({first, pattern(50, 2)});
  const size_t chunk2 = 32 + 18 + 100 + 16;
  struct Case {
    size_t cut;
    size_t delivered;
    util::Error err;
  } cases[] = {
      {0, 0, util::ErrEOF},
      {20, 0, util::ErrUnexpectedEOF},
      {32, 0, util::ErrEOF},  // a stream may end between chunks
      {32 + 10, 0, util::ErrUnexpectedEOF},
      {32 + 18, 0, util::ErrUnexpectedEOF},  // the length promised a payload
      {32 + 18 + 60, 0, util::ErrUnexpectedEOF},
      {chunk2, 100, util::ErrEOF},
      {chunk2 + 18 + 49, 100, util::ErrUnexpectedEOF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut);
    auto in = std::make_shared<MemConn>();
    in->input.assign(wire.begin(), wire.begin() + static_cast<long>(c.cut));
    auto block = newBlock(in);
    auto [got, err] = decryptAll(*block);
    EXPECT_EQ(got, Bytes(first.begin(), first.begin() + static_cast<long>(c.delivered)));
    EXPECT_EQ(err, c.err) << err.Text();
  }
}

TEST(AeadBlock, WriteErrorsArePassedUp) {
  // The salt's write fails: nothing is set up, and the next call starts again with a new salt.
  auto conn = std::make_shared<MemConn>();
  conn->failWrite = 0;
  auto block = newBlock(conn);
  util::IoResult r = encrypt(*block, pattern(10));
  EXPECT_EQ(r.err, kBroken);
  EXPECT_EQ(r.n, 0u);
  r = encrypt(*block, pattern(10));
  ASSERT_FALSE(r.err);
  EXPECT_EQ(openWire(conn->Sent()), std::vector<Bytes>{pattern(10)});

  // The second write fails: the count covers the chunks of the first write only.
  conn = std::make_shared<MemConn>();
  conn->failWrite = 2;
  block = newBlock(conn);
  r = encrypt(*block, pattern(70000));
  EXPECT_EQ(r.err, kBroken);
  EXPECT_EQ(r.n, 4 * kSentPayload);
}

TEST(AeadBlock, ReflectedSaltIsRefusedOnlyWithTheFilter) {
  for (bool filterOn : {true, false}) {
    SCOPED_TRACE(filterOn ? "filter on" : "filter off");
    BloomRing ring(SaltFilterSettings{});
    BloomRing* filter = filterOn ? &ring : nullptr;
    auto conn = std::make_shared<MemConn>();
    auto block = newBlock(conn, filter);
    ASSERT_FALSE(encrypt(*block, pattern(64)).err);
    conn->input = conn->Sent();  // the peer echoes everything back

    auto [got, err] = decryptAll(*block);
    if (filterOn) {
      EXPECT_EQ(err, ErrRepeatedSalt);
      EXPECT_TRUE(got.empty());
    } else {
      EXPECT_EQ(err, util::ErrEOF);
      EXPECT_EQ(got, pattern(64));
    }
  }
}

// The peer's echo of the salt can arrive, and be read on another thread, while the write that sent
// it is still completing: the salt must be in the filter by the time it is on the wire.
TEST(AeadBlock, SaltIsRecordedBeforeItIsSent) {
  BloomRing ring(SaltFilterSettings{});
  auto conn = std::make_shared<MemConn>();
  std::optional<bool> knownWhenSent;
  conn->onWrite = [&](std::span<const uint8_t> written) {
    if (!knownWhenSent) knownWhenSent = ring.Test(written);
  };
  ASSERT_FALSE(encrypt(*newBlock(conn, &ring), pattern(64)).err);
  EXPECT_EQ(knownWhenSent, true);
}

// A recorded stream sent again (a replayed session) is refused: the first arrival's salt is
// remembered on receipt. Without the filter both are taken.
TEST(AeadBlock, ReplayedStreamIsRefusedOnlyWithTheFilter) {
  for (bool filterOn : {true, false}) {
    SCOPED_TRACE(filterOn ? "filter on" : "filter off");
    BloomRing peerRing(SaltFilterSettings{}), ours(SaltFilterSettings{});
    auto peer = std::make_shared<MemConn>();
    ASSERT_FALSE(encrypt(*newBlock(peer, &peerRing), pattern(64)).err);
    for (int i = 0; i < 3; ++i) {
      auto in = std::make_shared<MemConn>();
      in->input = peer->Sent();
      auto [got, err] = decryptAll(*newBlock(in, filterOn ? &ours : nullptr));
      bool refused = filterOn && i > 0;
      EXPECT_EQ(err, refused ? ErrRepeatedSalt : util::ErrEOF) << i;
      EXPECT_EQ(got, refused ? Bytes{} : pattern(64)) << i;
    }
  }
}

// A received salt the local filter takes as new is claimed once more (in the filter shared by a
// fleet): its verdict stands, and a salt the local filter refuses is never claimed.
TEST(AeadBlock, NewReceivedSaltIsClaimedAndTheClaimDecides) {
  const util::Error kUnavailable = util::Error::New("shared filter unavailable");
  struct Case {
    const char* name;
    util::Error claimed;
    util::Error want;
  };
  const Case cases[] = {
      {"claimed", {}, util::ErrEOF},
      {"seen elsewhere", ErrRepeatedSalt, ErrRepeatedSalt},
      {"cannot be vouched for", kUnavailable, kUnavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BloomRing peerRing(SaltFilterSettings{}), ours(SaltFilterSettings{});
    auto peer = std::make_shared<MemConn>();
    ASSERT_FALSE(encrypt(*newBlock(peer, &peerRing), pattern(64)).err);
    std::vector<Bytes> claims;
    Block::SaltClaim claim = [&](std::span<const uint8_t> salt) -> asio::awaitable<util::Error> {
      claims.emplace_back(salt.begin(), salt.end());
      co_return c.claimed;
    };
    for (int i = 0; i < 2; ++i) {
      auto in = std::make_shared<MemConn>();
      in->input = peer->Sent();
      auto block = Block([&ours] { return &ours; }, claim).New(kKey);
      block.value->SetSource(in);
      auto [got, err] = decryptAll(*block.value);
      EXPECT_EQ(err, i == 0 ? c.want : ErrRepeatedSalt) << i;
      EXPECT_EQ(got, i == 0 && !c.claimed ? pattern(64) : Bytes{}) << i;
    }
    ASSERT_EQ(claims.size(), 1u) << "the local refusal of the second arrival asks no one";
    const Bytes wire = peer->Sent();
    EXPECT_EQ(claims[0], Bytes(wire.begin(), wire.begin() + 32));
  }
}

// Both directions at once over a real loopback connection, each end with the salt filter of its
// own process.
TEST(AeadBlock, EchoesOverLoopbackTcp) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  asio::ip::tcp::socket clientSocket(io);
  clientSocket.connect(acceptor.local_endpoint());
  auto serverConn = std::make_shared<util::TcpConn>(acceptor.accept());
  auto clientConn = std::make_shared<util::TcpConn>(std::move(clientSocket));
  BloomRing clientRing(SaltFilterSettings{}), serverRing(SaltFilterSettings{});
  auto client = newBlock(clientConn, &clientRing);
  auto server = newBlock(serverConn, &serverRing);
  const Bytes message = pattern(70000);

  auto receive = [](std::shared_ptr<cipher::Block> block, size_t want) -> asio::awaitable<Bytes> {
    Bytes got;
    Bytes buf(5000);
    while (got.size() < want) {
      util::IoResult r = co_await block->Decrypt(buf);
      if (r.err) break;
      got.insert(got.end(), buf.begin(), buf.begin() + static_cast<long>(r.n));
    }
    co_return got;
  };
  auto echo = [&]() -> asio::awaitable<void> {
    Bytes got = co_await receive(server, message.size());
    co_await server->Encrypt(got);
  };
  auto talk = [&]() -> asio::awaitable<Bytes> {
    for (size_t at = 0; at < message.size(); at += 30000) {
      Bytes piece(message.begin() + static_cast<long>(at),
                  message.begin() + static_cast<long>(std::min(message.size(), at + 30000)));
      co_await client->Encrypt(piece);
    }
    co_return co_await receive(client, message.size());
  };
  asio::co_spawn(io, echo(), asio::detached);
  auto answer = asio::co_spawn(io, talk(), asio::use_future);
  io.run();
  EXPECT_EQ(answer.get(), message);
}

// The programs' own filter, read from the environment once per process: each case runs in a fresh
// child process.
class AeadProcessFilter : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // Sends through a registered "aead" instance and reads the echo back: exits 0 when the echo is
  // accepted, 3 when its salt is refused.
  [[noreturn]] static void echoOwnStream() {
    RegisterKind();
    auto block = cipher::Open("aead", kKey);
    auto conn = std::make_shared<MemConn>();
    block.value->SetSource(conn);
    std::fputs("opened\n", stderr);
    encrypt(*block.value, pattern(64));
    conn->input = conn->Sent();
    auto [got, err] = decryptAll(*block.value);
    std::_Exit(err == ErrRepeatedSalt ? 3 : got == pattern(64) ? 0 : 4);
  }
};

TEST_F(AeadProcessFilter, RefusesEchoUnlessCapacityIsZero) {
  struct Case {
    const char* capacity;
    int status;
  } cases[] = {{"", 3}, {"1e6", 3}, {"0", 0}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          util::testing::SetEnv("VEDORIZEZI_SF_CAPACITY", c.capacity);
          echoOwnStream();
        },
        ::testing::ExitedWithCode(c.status), "")
        << "capacity " << c.capacity;
  }
}

TEST_F(AeadProcessFilter, BadSettingEndsTheProcessWhenFirstNeeded) {
  EXPECT_EXIT(
      {
        util::testing::SetEnv("VEDORIZEZI_SF_FPR", "junk");
        echoOwnStream();
      },
      ::testing::ExitedWithCode(1), "opened\n.*Invalid envrionment `VEDORIZEZI_SF_FPR` setting in saltfilter: junk\n");
}

}  // namespace
}  // namespace aead
