#include "internal/strell/fire.h"

#include <gtest/gtest.h>

#include "pkg/cipher/kinds.h"

namespace strell {
namespace {

TEST(FormatSocksAddr, Forms) {
  struct Case {
    std::string in, out, error;
  } cases[] = {
      {"localhost:32101", "socks5://localhost:32101", ""},
      {":32101", "socks5://127.0.0.1:32101", ""},
      {"  :32101", "socks5://127.0.0.1:32101", ""},
      {"[::1]:32101", "", "invalid proxy addr"},
      {"32101", "", "invalid proxy addr"},
  };
  for (const auto& c : cases) {
    auto r = formatSocksAddr(c.in);
    EXPECT_EQ(r.value, c.out) << c.in;
    EXPECT_EQ(r.err.Text(), c.error) << c.in;
  }
}

TEST(Fire, RefusesMissingAddresses) {
  cipher::RegisterCiphers();
  util::Runtime rt{1};
  struct Case {
    std::string laddr, raddr;
  } cases[] = {{"", "127.0.0.1:1"}, {"127.0.0.1:0", ""}};
  for (const auto& c : cases) {
    util::Error err = Fire(
        [&](socks::LocalConfig& conf) {
          conf.LAddr = c.laddr;
          conf.RAddr = c.raddr;
        },
        &rt);
    EXPECT_EQ(err.Text(), "invalid local addr " + c.laddr);
  }
}

TEST(Fire, ReturnsTheListenFailure) {
  cipher::RegisterCiphers();
  util::Runtime rt{1};
  util::Error err = Fire(
      [](socks::LocalConfig& conf) {
        conf.LAddr = "256.0.0.1:1";
        conf.RAddr = "127.0.0.1:1";
      },
      &rt);
  EXPECT_NE(err.Text().find("listen tcp 256.0.0.1:1"), std::string::npos) << err.Text();
}

}  // namespace
}  // namespace strell
