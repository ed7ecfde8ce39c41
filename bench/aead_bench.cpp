// Seal+open throughput of one "aead" direction against OpenSSL's raw ChaCha20-Poly1305 on the same
// buffer sizes (the ratio is printed at the end, both measured in this run), and the salt filter's
// cost per add and per test.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <array>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "pkg/cipher/aead/aead.h"

namespace {

using Bytes = std::vector<uint8_t>;
const std::string kKey = "0123456789abcdef0123456789abcdef";
const std::vector<int64_t> kSizes = {64, 1024, 16383, 65536, 1 << 20};

// One direction's wire in memory: what is written is read back in order.
class Pipe final : public util::Conn {
 public:
  asio::awaitable<util::IoResult> Read(std::span<uint8_t> buf) override {
    if (pos_ == data_.size()) co_return util::IoResult{0, util::ErrEOF};
    size_t n = std::min(buf.size(), data_.size() - pos_);
    std::copy_n(data_.data() + pos_, n, buf.data());
    pos_ += n;
    if (pos_ == data_.size()) data_.clear(), pos_ = 0;
    co_return util::IoResult{n, {}};
  }
  asio::awaitable<util::IoResult> Write(std::span<uint8_t> buf) override {
    data_.insert(data_.end(), buf.begin(), buf.end());
    co_return util::IoResult{buf.size(), {}};
  }
  void Close() override {}
  std::optional<asio::ip::tcp::endpoint> LocalAddr() const override { return std::nullopt; }
  std::optional<asio::ip::tcp::endpoint> RemoteAddr() const override { return std::nullopt; }
  void SetReadDeadline(util::Deadline) override {}

 private:
  Bytes data_;
  size_t pos_ = 0;
};

void BM_AeadSealOpen(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  auto pipe = std::make_shared<Pipe>();
  // Sender and receiver share this process, so the filter would refuse the stream: leave it out.
  aead::Block prototype([] { return static_cast<aead::BloomRing*>(nullptr); });
  auto sender = prototype.New(kKey).value, receiver = prototype.New(kKey).value;
  sender->SetSource(pipe);
  receiver->SetSource(pipe);
  Bytes plain(size, 0x5a), out(65536);

  asio::io_context io;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        // Set both directions up (salt, subkeys) before timing.
        Bytes one(1);
        co_await sender->Encrypt(one);
        co_await receiver->Decrypt(one);
        for (auto _ : state) {
          co_await sender->Encrypt(plain);
          for (size_t got = 0; got < size;) got += (co_await receiver->Decrypt(out)).n;
        }
      },
      asio::detached);
  io.run();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_RawSealOpen(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  uint8_t key[32] = {1}, nonce[12] = {}, tag[16];
  EVP_CipherInit_ex(ctx, cipher, nullptr, key, nullptr, 1);
  Bytes buf(size, 0x5a);
  int len = 0;
  bool ok = true;
  for (auto _ : state) {
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce);
    EVP_EncryptUpdate(ctx, buf.data(), &len, buf.data(), static_cast<int>(size));
    EVP_EncryptFinal_ex(ctx, buf.data(), &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, tag);
    EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, tag);
    EVP_DecryptUpdate(ctx, buf.data(), &len, buf.data(), static_cast<int>(size));
    ok &= EVP_DecryptFinal_ex(ctx, buf.data(), &len) == 1;
  }
  if (!ok) state.SkipWithError("open failed");
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

std::vector<std::array<uint8_t, 32>> randomSalts(size_t count, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::array<uint8_t, 32>> salts(count);
  for (auto& salt : salts) {
    for (auto& b : salt) b = static_cast<uint8_t>(rng());
  }
  return salts;
}

// A ring of the default size (10 slots of 100000 salts), half full as in a busy process.
aead::BloomRing& busyRing() {
  static aead::BloomRing* ring = [] {
    auto* r = new aead::BloomRing(aead::SaltFilterSettings{});
    for (const auto& salt : randomSalts(500000, 1)) r->Add(salt);
    return r;
  }();
  return *ring;
}

void BM_SaltFilterAdd(benchmark::State& state) {
  aead::BloomRing ring(aead::SaltFilterSettings{});
  auto salts = randomSalts(1 << 16, 2);
  size_t i = 0;
  for (auto _ : state) ring.Add(salts[i++ & 0xFFFF]);
}

// A salt never added visits every slot (its hit rate is the false-positive rate); one added is
// found in its slot.
void BM_SaltFilterTest(benchmark::State& state) {
  aead::BloomRing& ring = busyRing();
  const bool present = state.range(0) != 0;
  auto salts = randomSalts(1 << 16, present ? 1 : 3);  // seed 1: the salts the ring holds
  size_t i = 0, hits = 0;
  for (auto _ : state) hits += ring.Test(salts[i++ & 0xFFFF]);
  state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// ours / raw throughput for each size, from the same run. CPU time, not wall time: the machine is
// shared, and both sides run on one thread.
void printRatios(const bench::RunTimes& times) {
  std::printf("\nseal+open throughput, ours / raw OpenSSL ChaCha20-Poly1305 (CPU time, same run):\n");
  for (int64_t size : kSizes) {
    auto ours = times.find("BM_AeadSealOpen/" + std::to_string(size));
    auto raw = times.find("BM_RawSealOpen/" + std::to_string(size));
    if (ours == times.end() || raw == times.end()) continue;
    std::printf("  %8lld bytes: %.3f\n", static_cast<long long>(size), raw->second / ours->second);
  }
}

}  // namespace

BENCHMARK(BM_AeadSealOpen)->ArgsProduct({kSizes});
BENCHMARK(BM_RawSealOpen)->ArgsProduct({kSizes});
BENCHMARK(BM_SaltFilterAdd);
BENCHMARK(BM_SaltFilterTest)->ArgName("present")->Arg(0)->Arg(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter(printRatios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
