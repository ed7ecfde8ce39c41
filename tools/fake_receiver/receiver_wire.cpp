#include "tools/fake_receiver/receiver_wire.h"

namespace fake_receiver {

namespace {

// A text that does not end in the writer's line feed was not written as one message.
std::string textFault(std::string_view text) {
  return !text.empty() && text.back() == '\n' ? std::string() : "no line feed before the NUL";
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // JsonCpp's FastWriter and Reader: the protocol's writer
std::string messageText(const Json::Value& message) { return Json::FastWriter().write(message); }

bool readMessage(const std::string& text, Json::Value& json, std::string& type, std::string& fault) {
  if (!Json::Reader().parse(text, json, true) || !json.isObject() || !json["msg"].isString()) {
    fault = "not a JSON object with a text \"msg\"";
    return false;
  }
  type = json["msg"].asString();
  return true;
}
#pragma GCC diagnostic pop

std::string frame(const Json::Value& message) {
  std::string bytes = messageText(message);
  bytes.push_back('\0');
  return bytes;
}

std::vector<WireText> takeStreamMessages(std::string& stream) {
  std::vector<WireText> messages;
  size_t start = 0;
  for (size_t end; (end = stream.find('\0', start)) != std::string::npos; start = end + 1) {
    std::string text = stream.substr(start, end - start);
    std::string fault = textFault(text);
    messages.push_back({std::move(text), std::move(fault)});
  }
  stream.erase(0, start);
  return messages;
}

WireText datagramMessage(std::string_view datagram) {
  size_t end = datagram.find('\0');
  WireText message{std::string(datagram.substr(0, end)), {}};
  if (end == std::string_view::npos) {
    message.fault = "datagram without a NUL";
  } else if (end + 1 != datagram.size()) {
    message.fault = "bytes after the NUL of a datagram";
  } else {
    message.fault = textFault(message.text);
  }
  return message;
}

}  // namespace fake_receiver
