#include "tools/fake_receiver/receiver_wire.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using fake_receiver::WireText;

TEST(ReceiverWire, FrameIsCompactTextLineFeedAndNul) {
  Json::Value message(Json::objectValue);
  message["seq"] = 3;
  message["msg"] = "heart_beat";
  EXPECT_EQ("{\"msg\":\"heart_beat\",\"seq\":3}\n\0"s, fake_receiver::frame(message));
}

struct DatagramCase {
  const char* name;
  std::string datagram;
  const char* text;
  const char* fault;
};

void PrintTo(const DatagramCase& c, std::ostream* os) { *os << c.name; }

class DatagramTest : public ::testing::TestWithParam<DatagramCase> {};

TEST_P(DatagramTest, CarriesExactlyOneFramedMessage) {
  WireText message = fake_receiver::datagramMessage(GetParam().datagram);
  EXPECT_EQ(GetParam().text, message.text);
  EXPECT_EQ(GetParam().fault, message.fault);
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, DatagramTest,
    ::testing::Values(DatagramCase{"framed", "{\"msg\":\"login\"}\n\0"s, "{\"msg\":\"login\"}\n", ""},
                      DatagramCase{"no_nul", "{\"msg\":\"login\"}\n"s, "{\"msg\":\"login\"}\n",
                                   "datagram without a NUL"},
                      DatagramCase{"two_messages", "{}\n\0{}\n\0"s, "{}\n", "bytes after the NUL of a datagram"},
                      DatagramCase{"no_line_feed", "{\"msg\":\"login\"}\0"s, "{\"msg\":\"login\"}",
                                   "no line feed before the NUL"}),
    [](const ::testing::TestParamInfo<DatagramCase>& info) { return std::string(info.param.name); });

TEST(ReceiverWire, StreamGivesEveryEndedMessageAndKeepsTheRest) {
  std::string stream = "{\"a\":1}\n\0{\"b\":2}\0{\"c\":"s;
  std::vector<WireText> messages = fake_receiver::takeStreamMessages(stream);
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ("{\"a\":1}\n", messages[0].text);
  EXPECT_EQ("", messages[0].fault);
  EXPECT_EQ("{\"b\":2}", messages[1].text);
  EXPECT_EQ("no line feed before the NUL", messages[1].fault);
  EXPECT_EQ("{\"c\":", stream);
  stream += "3}\n"s + '\0';
  messages = fake_receiver::takeStreamMessages(stream);
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("{\"c\":3}\n", messages[0].text);
  EXPECT_EQ("", stream);
}

TEST(ReceiverWire, ReadsOnlyObjectsWithATextType) {
  struct Case {
    const char* text;
    const char* type;  // nullptr: not a message
  };
  for (const Case& c : {Case{"{\"msg\":\"setup\",\"seq\":1}\n", "setup"}, Case{"{not json", nullptr},
                        Case{"[1]", nullptr}, Case{"{\"msg\":7}", nullptr}, Case{"{\"seq\":1}", nullptr}}) {
    SCOPED_TRACE(c.text);
    Json::Value json;
    std::string type;
    std::string fault;
    EXPECT_EQ(c.type != nullptr, fake_receiver::readMessage(c.text, json, type, fault));
    EXPECT_EQ(c.type != nullptr ? c.type : "", type);
    EXPECT_EQ(c.type == nullptr, !fault.empty());
  }
}

}  // namespace
