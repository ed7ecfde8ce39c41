#include "app/strell/token_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "pkg/util/logger.h"

namespace strell {
namespace {

namespace fs = std::filesystem;

// A folder of its own for the files one test writes, removed with the fixture.
class TokenFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("strell-token-file-" + std::to_string(std::random_device()()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& content) {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  fs::path dir_;
};

TEST_F(TokenFile, ReadsTheTokenWithoutItsLineEnd) {
  struct Case {
    const char* content;
    const char* token;
  } cases[] = {{"abc", "abc"}, {"abc\n", "abc"}, {"abc\r\n", "abc"}, {"a b\tc\n\n", "a b\tc"}};
  for (const Case& c : cases) {
    auto read = ReadTokenFile(write("token", c.content));
    EXPECT_FALSE(read.err) << read.err.Text();
    EXPECT_EQ(read.value, c.token) << c.content;
  }
}

TEST_F(TokenFile, TakesExactlyTheLimit) {
  std::string token(kTokenFileLimit, 't');
  auto read = ReadTokenFile(write("at-limit", token));
  EXPECT_FALSE(read.err) << read.err.Text();
  EXPECT_EQ(read.value, token);
}

// Each failure names the file and never its content.
TEST_F(TokenFile, RefusesWhatIsNoToken) {
  const std::string secret = "s3cr3t-token";
  struct Case {
    std::string name, path, reason;  // an empty reason: the system's own words
  } cases[] = {
      {"empty", write("empty", ""), "empty"},
      {"only line ends", write("newline", "\r\n\n"), "empty"},
      {"too large", write("large", secret + std::string(kTokenFileLimit, 'x')), "larger than 4096 bytes"},
      {"absent", (dir_ / "absent").string(), ""},
      {"a directory", dir_.string(), ""},
  };
  for (const Case& c : cases) {
    auto read = ReadTokenFile(c.path);
    ASSERT_TRUE(read.err) << c.name;
    const std::string text = read.err.Text();
    EXPECT_TRUE(text.starts_with("token-file " + util::Quote(c.path) + ": ")) << c.name << ": " << text;
    if (!c.reason.empty()) {
      EXPECT_TRUE(text.ends_with(": " + c.reason)) << c.name << ": " << text;
    }
    EXPECT_EQ(text.find(secret), std::string::npos) << c.name;
    EXPECT_TRUE(read.value.empty()) << c.name;
  }
}

}  // namespace
}  // namespace strell
