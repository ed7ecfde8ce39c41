// fake_receiver: a casting receiver on 127.0.0.1 for manual runs. Prints its port, then every
// message it receives, until SIGINT or SIGTERM.
//
//   fake_receiver [--udp] [--token T] [--version V] [--ft F] [--session S]
//                 [--silent TYPE] [--error TYPE:CODE] [--twice TYPE]

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tools/fake_receiver/fake_receiver.h"
#include "tools/fake_receiver/receiver_wire.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

// A received message as printed: the PIN and the tokens hidden, and what breaks the protocol in it.
std::string printable(const fake_receiver::Received& entry) {
  std::string line;
  if (entry.json.isObject()) {
    Json::Value shown = entry.json;
    for (const char* secret : {"pass", "pin", "tokon", "token"}) {
      if (shown.isMember(secret)) shown[secret] = "******";
    }
    line = fake_receiver::messageText(shown);
    line.pop_back();  // its line feed
  } else {
    line = "(" + std::to_string(entry.text.size()) + " bytes)";  // unreadable, so it cannot be masked
  }
  if (!entry.fault.empty()) line += "  <- " + entry.fault;
  return line;
}

int usage() {
  std::fprintf(stderr,
               "usage: fake_receiver [--udp] [--token T] [--version V] [--ft F] [--session S]\n"
               "                     [--silent TYPE] [--error TYPE:CODE] [--twice TYPE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using fake_receiver::Answer;
  fake_receiver::Options options;
  struct Rule {
    std::string type;
    Answer answer;
    int error;
  };
  std::vector<Rule> rules;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--udp") {
      options.transport = fake_receiver::Transport::Udp;
    } else if (arg == "--token" && hasValue) {
      options.token = argv[++i];
    } else if (arg == "--version" && hasValue) {
      options.version = std::atoi(argv[++i]);
    } else if (arg == "--ft" && hasValue) {
      options.ft = std::atoi(argv[++i]);
    } else if (arg == "--session" && hasValue) {
      options.session = std::atoi(argv[++i]);
    } else if (arg == "--silent" && hasValue) {
      rules.push_back({argv[++i], Answer::Silent, 0});
    } else if (arg == "--twice" && hasValue) {
      rules.push_back({argv[++i], Answer::Twice, 0});
    } else if (arg == "--error" && hasValue) {
      std::string value = argv[++i];
      size_t colon = value.find(':');
      if (colon == std::string::npos) return usage();
      rules.push_back({value.substr(0, colon), Answer::Error, std::atoi(value.c_str() + colon + 1)});
    } else {
      return usage();
    }
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  try {
    fake_receiver::FakeReceiver receiver(options);
    for (const Rule& rule : rules) receiver.setAnswer(rule.type, rule.answer, rule.error);
    std::printf("fake_receiver listening on 127.0.0.1:%d (%s)\n", receiver.port(),
                options.transport == fake_receiver::Transport::Udp ? "udp" : "tcp");
    std::fflush(stdout);
    size_t printed = 0;
    while (!g_stop) {
      receiver.waitFor([&](const auto& all) { return all.size() > printed; }, std::chrono::milliseconds(200));
      auto all = receiver.received();
      for (; printed < all.size(); ++printed) std::printf("recv: %s\n", printable(all[printed]).c_str());
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake_receiver: %s\n", e.what());
    return 1;
  }
  return 0;
}
