#pragma once
// The fake receiver's own framing of control messages: each is one compact JSON object ending in a
// line feed, then one NUL byte; a TCP stream is a run of them, a UDP datagram carries exactly one.

#include <json/json.h>

#include <string>
#include <string_view>
#include <vector>

namespace fake_receiver {

// A message text as read off the wire (without its NUL) and what is wrong with its framing, if anything.
struct WireText {
  std::string text;
  std::string fault;  // empty when framed as the protocol says
};

// The JSON text of a message with its line feed (no NUL): what the peer's log lines show.
std::string messageText(const Json::Value& message);
// The bytes that carry a message: its text and one NUL.
std::string frame(const Json::Value& message);

// TCP: takes every message whose NUL has arrived off the front of stream.
std::vector<WireText> takeStreamMessages(std::string& stream);
// UDP: the one message a datagram carries.
WireText datagramMessage(std::string_view datagram);

// The message's JSON object and its "msg"; false (and a fault text) when the text is not a JSON
// object with a text "msg".
bool readMessage(const std::string& text, Json::Value& json, std::string& type, std::string& fault);

}  // namespace fake_receiver
