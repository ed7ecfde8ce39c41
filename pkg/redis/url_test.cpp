#include "pkg/redis/url.h"

#include <gtest/gtest.h>

namespace redis {
namespace {

TEST(RedisUrl, ParsesEveryPartAndNeverShowsThePassword) {
  struct Case {
    std::string url;
    std::string redacted;  // "" when refused
    std::string password = "";
  };
  const Case cases[] = {
      {"redis://10.0.0.5", "redis://10.0.0.5:6379/0"},
      {"redis://10.0.0.5:7000/3", "redis://10.0.0.5:7000/3"},
      {"redis://:s3cret@10.0.0.5:7000", "redis://:***@10.0.0.5:7000/0", "s3cret"},
      {"redis://gw:s3cret@10.0.0.5", "redis://gw:***@10.0.0.5:6379/0", "s3cret"},
      {"redis://[::1]:7000", "redis://[::1]:7000/0"},
      {"http://10.0.0.5", ""},
      {"redis://", ""},
      {"redis://10.0.0.5:0", ""},
      {"redis://10.0.0.5:70000", ""},
      {"redis://10.0.0.5/x", ""},
      {"redis://s3cret@10.0.0.5", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto parsed = ParseUrl(c.url);
    if (c.redacted.empty()) {
      ASSERT_TRUE(parsed.err);
      EXPECT_EQ(parsed.err.Text().find("s3cret"), std::string::npos);
      continue;
    }
    ASSERT_FALSE(parsed.err) << parsed.err.Text();
    EXPECT_EQ(parsed.value.Redacted(), c.redacted);
    EXPECT_EQ(parsed.value.password, c.password);
  }
}

}  // namespace
}  // namespace redis
