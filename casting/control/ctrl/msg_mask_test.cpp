#include "casting/control/ctrl/msg_mask.h"

#include <gtest/gtest.h>

namespace ovra {

namespace {

struct MaskCase {
  const char* in;
  const char* out;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.in; }

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, HidesSecretValuesOnly) { EXPECT_EQ(GetParam().out, ovra2MaskMsg(GetParam().in)); }

INSTANTIATE_TEST_SUITE_P(
    Texts, MaskTest,
    ::testing::Values(
        MaskCase{R"({"ft":1,"msg":"login","pass":"1234","seq":0,"user":"marlo"})",
                 R"({"ft":1,"msg":"login","pass":"******","seq":0,"user":"marlo"})"},
        MaskCase{R"({"msg":"setup","name":"pass","pin":"99","tokon":"a\"b","x":1})",
                 R"({"msg":"setup","name":"pass","pin":"******","tokon":"******","x":1})"},
        MaskCase{R"({"token" : 12345, "seq":3})", R"({"seq":3,"token":"******"})"},
        MaskCase{"{\"pin\":\"1\"}\n", "{\"pin\":\"******\"}\n"},
        // Escapes, comments, repeated keys and nesting cannot hide a key the reader decodes.
        MaskCase{R"({"msg":"login","tok\u006fn":"s3cret","\u0074oken":"s3cret"})",
                 R"({"msg":"login","token":"******","tokon":"******"})"},
        MaskCase{R"({"token": /* note */ "s3cret"})", R"({"token":"******"})"},
        MaskCase{R"({"pass":"x","pass":"s3cret"})", R"({"pass":"******"})"},
        MaskCase{R"({"list":[{"pin":"s3cret"}],"outer":{"inner":{"tokon":"s3cret"}}})",
                 R"({"list":[{"pin":"******"}],"outer":{"inner":{"tokon":"******"}}})"},
        MaskCase{R"([1, "pass"])", R"([1, "pass"])"},
        MaskCase{R"({"msg":"hangup","tokon":"unterminated)", R"({"msg":"hangup","tokon":"******")"},
        MaskCase{R"({"password":"x","tokonx":"y"})", R"({"password":"x","tokonx":"y"})"},
        MaskCase{"", ""}, MaskCase{"not json at all", "not json at all"}));

}  // namespace

}  // namespace ovra
