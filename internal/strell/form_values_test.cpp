#include "internal/strell/form_values.h"

#include <gtest/gtest.h>

namespace strell {
namespace {

TEST(ControlForm, ParsesPairsAsTheyArrive) {
  struct Case {
    const char* text;
    FormValues want;
  };
  const Case cases[] = {
      {"", {}},
      {"action=status", {{"action", "status"}}},
      {"a=1&a=2&b=", {{"a", "1"}, {"a", "2"}, {"b", ""}}},
      {"token", {{"token", ""}}},
      {"openid=u+1%2B2%e4%b8%ad&x=a=b", {{"openid", "u 1+2\xe4\xb8\xad"}, {"x", "a=b"}}},
      {"&&a=1&", {{"a", "1"}}},
      {"a=%zz&b=%4&c=%&d=ok", {{"d", "ok"}}},  // bad escapes drop only their pair
      {"a=1;b=2&c=3", {{"c", "3"}}},           // a ";" drops its pair
      {"=v", {{"", "v"}}},
  };
  for (const Case& c : cases) {
    FormValues got;
    ParseQuery(c.text, got);
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(ControlForm, FirstValueOfARepeatedNameWins) {
  FormValues form{{"action", "reload"}, {"token", ""}, {"action", "exit"}};
  EXPECT_EQ(FirstValue(form, "action"), "reload");
  EXPECT_EQ(FirstValue(form, "token"), "");
  EXPECT_EQ(FirstValue(form, "openid"), "");
}

}  // namespace
}  // namespace strell
