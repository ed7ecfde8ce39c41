// ovra-send: its command line as a table, and the program itself against a fake receiver on loopback (with a
// private Xvfb and PulseAudio server): a cast the receiver ends, one interrupted, a refused login, a lost session,
// the encoding it starts with as the decoded stream shows it, and the receiver's mouse with --input.
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "casting/platform/pipra/testing/video_receiver.h"
#include "casting/reverse/testing/fake_reverse_receiver.h"
#include "casting/testing/child_process.h"
#include "casting/testing/desktop_servers.h"
#include "casting/testing/x_observer.h"
#include "tools/fake_receiver/fake_receiver.h"
#include "tools/ovra_send/cast_keys.h"
#include "tools/ovra_send/command_line.h"
#include "tools/ovra_send/receiver_lookup.h"

namespace ovra_send {
namespace {

using casting_testing::ChildProcess;
using fake_receiver::FakeReceiver;
using namespace std::chrono_literals;
using Kind = CommandLine::Kind;

// The error text is compared as a whole, so a reworded message in the parser fails here until its
// row follows. Each row is what the user types after the program name, and must come back as
// Kind::Invalid.
TEST(OvraSendCommandLine, BadArgumentsAreNamed) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "a command is needed: discover or cast"},
      {{"send"}, "unknown command \"send\""},
      {{"cast", "--pin", "1234"}, "cast needs the receiver as IP:PORT or by name"},
      {{"cast", "127.0.0.1:8188"}, "cast needs --pin"},
      {{"cast", "127.0.0.1:8188", "--pin"}, "option --pin needs a value"},
      {{"cast", "127.0.0.1:8188", "--pin", ""}, "the PIN is empty"},
      {{"cast", "127.0.0.1", "--pin", "1"}, "invalid receiver \"127.0.0.1\": expected IPv4:PORT"},
      {{"cast", "10.0.0.1:81:82", "--pin", "1"}, "invalid receiver \"10.0.0.1:81:82\": expected IPv4:PORT"},
      {{"cast", "127.0.0.1:0", "--pin", "1"}, "invalid receiver \"127.0.0.1:0\": expected IPv4:PORT"},
      {{"cast", "127.0.0.1:65536", "--pin", "1"}, "invalid receiver \"127.0.0.1:65536\": expected IPv4:PORT"},
      {{"cast", "127.0.0.1:81x", "--pin", "1"}, "invalid receiver \"127.0.0.1:81x\": expected IPv4:PORT"},
      {{"cast", "127.0.0.1:1", "10.0.0.1:2", "--pin", "1"}, "unexpected argument \"10.0.0.1:2\""},
      {{"cast", "127.0.0.1:1", "--pin", "1", "--screen", "-1"}, "invalid --screen \"-1\": a screen number from 0"},
      {{"cast", "127.0.0.1:1", "--pin", "1", "--window", "w"}, "invalid --window \"w\": an X window id"},
      {{"cast", "127.0.0.1:1", "--pin", "1", "--screen", "0", "--window", "5"},
       "--screen and --window cannot be combined"},
      {{"cast", "127.0.0.1:1", "--pin", "1", "--json"}, "unknown option \"--json\" for cast"},
      {{"discover", "--udp"}, "unknown option \"--udp\" for discover"},
      {{"discover", "--seconds", "0"}, "invalid --seconds \"0\": 1 to 3600"},
      {{"cast", "Den", "--pin", "1", "--seconds", "3601"}, "invalid --seconds \"3601\": 1 to 3600"},
      {{"cast", "127.0.0.1:1", "--pin", "1", "--seconds", "5"}, "--seconds is for a receiver given by name"},
      {{"cast", "127.0.0.1:1", "--pin", "1", "--size", "640"},
       "--size: invalid size \"640\": WIDTHxHEIGHT up to 7680x4320, or 0x0 to keep it"},
      {{"cast", "127.0.0.1:1", "--pin", "1", "--size", "640x0"},
       "--size: invalid size \"640x0\": WIDTHxHEIGHT up to 7680x4320, or 0x0 to keep it"},
      {{"cast", "127.0.0.1:1", "--pin", "1", "--fps", "121"}, "--fps: invalid framerate \"121\": 0 to 120"},
      {{"cast", "127.0.0.1:1", "--pin", "1", "--kbps", "-5"}, "--kbps: invalid bitrate \"-5\": kbit/s"},
      {{"cast", "127.0.0.1:1", "--pin", "1", "--kbps"}, "option --kbps needs a value"},
      {{"discover", "--input"}, "unknown option \"--input\" for discover"},
  };
  for (const auto& [args, error] : cases) {
    // The expected message labels the pass, so a failure shows which row it belongs to.
    SCOPED_TRACE(error);
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(Kind::Invalid, line.kind);
    EXPECT_EQ(error, line.error);
  }
}

TEST(OvraSendCommandLine, CommandsAndTheirOptions) {
  // --udp stands between the command and the receiver, so options may come before the positional
  // argument. The window id is given in hexadecimal: 0x2a00007 must arrive as 44040199.
  const CommandLine cast =
      ParseCommandLine({"cast", "--udp", "10.1.2.3:8188", "--pin", "0042", "--name", "den", "--window", "0x2a00007"});
  ASSERT_EQ(Kind::Cast, cast.kind) << cast.error;
  EXPECT_EQ("10.1.2.3", cast.cast.ip);
  EXPECT_EQ(8188, cast.cast.port);
  EXPECT_EQ("0042", cast.cast.pin) << "a PIN is text: its leading zeros stay";
  EXPECT_EQ("den", cast.cast.name);
  EXPECT_TRUE(cast.cast.udp);
  EXPECT_EQ(0x2a00007, cast.cast.window);
  EXPECT_FALSE(cast.cast.screen);

  const CommandLine discover = ParseCommandLine({"discover", "--json", "--seconds", "5"});
  ASSERT_EQ(Kind::Discover, discover.kind) << discover.error;
  EXPECT_TRUE(discover.discover.json);
  EXPECT_EQ(5, discover.discover.seconds);
  // Help wins over what is missing: without --help this line would be refused, having neither a
  // receiver nor a PIN.
  EXPECT_EQ(Kind::Help, ParseCommandLine({"cast", "--help"}).kind);

  const CommandLine started = ParseCommandLine(
      {"cast", "10.1.2.3:8188", "--pin", "1", "--size", "1280x720", "--fps", "25", "--kbps", "2500", "--input"});
  ASSERT_EQ(Kind::Cast, started.kind) << started.error;
  EXPECT_EQ(1280, started.cast.width);
  EXPECT_EQ(720, started.cast.height);
  EXPECT_EQ(25, started.cast.fps);
  EXPECT_EQ(2500, started.cast.kbps);
  EXPECT_TRUE(started.cast.input);
  // These last two checks go back to the first command line, which gave neither --input nor
  // --size, so they pin the defaults.
  EXPECT_FALSE(cast.cast.input) << "off unless asked";
  EXPECT_EQ(0, cast.cast.width) << "the sender's own encoding unless asked";
}

// Whatever is not an address is a receiver's name, taken as written (a DNS-SD name may hold spaces and colons).
TEST(OvraSendCommandLine, AReceiverByName) {
  // Each row holds the receiver's name, then further options, and the search time expected.
  // Without --seconds that is 3. "host:8188" has the shape of an address with a port, but its host
  // is no IPv4 address, so it counts as a name.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"Lounge-ABCDEF012345"}, 3},
      {{"Lounge-ABCDEF012345._ovra2._tcp.local.", "--seconds", "9"}, 9},
      {{"Living Room"}, 3},
      {{"host:8188"}, 3},
  };
  for (const auto& [words, seconds] : cases) {
    SCOPED_TRACE(words[0]);
    std::vector<std::string> args{"cast", words[0], "--pin", "1"};
    // words[0] is already in place as the receiver, so the copy starts at the second word. The
    // second row becomes: cast NAME --pin 1 --seconds 9.
    args.insert(args.end(), words.begin() + 1, words.end());
    const CommandLine line = ParseCommandLine(args);
    ASSERT_EQ(Kind::Cast, line.kind) << line.error;
    EXPECT_EQ(words[0], line.cast.receiverName);
    // An empty ip beside a filled receiverName tells a cast by name from a cast by address.
    EXPECT_EQ("", line.cast.ip);
    EXPECT_EQ(seconds, line.cast.seconds);
  }
}

// Builds a lookup record. std::copy writes no terminating NUL; the braces zero the record first,
// so the byte after the copied text ends the string. A name or address that filled its array would
// lose that end.
OvraReceiverRecord Record(const std::string& name, const std::string& ip) {
  OvraReceiverRecord record{};
  std::copy(name.begin(), name.end(), record.name);  // every name here is under 64 bytes
  std::copy(ip.begin(), ip.end(), record.ip);
  record.port = 8188;
  return record;
}

// A name matches a receiver's whole service name or its instance part exactly; a receiver seen at two
// addresses matches twice, which the cast refuses as ambiguous.
TEST(OvraSendReceiverLookup, MatchesTheWholeNameOrTheInstanceExactly) {
  // The set holds near misses on purpose: two Lounge instances that differ only by " (2)", and one
  // Den service seen at two addresses.
  const std::vector<OvraReceiverRecord> found{
      Record("Lounge-ABCDEF012345._ovra2._tcp.local.", "10.0.0.1"),
      Record("Lounge-ABCDEF012345 (2)._ovra2._tcp.local.", "10.0.0.4"),
      Record("Den._ovra2._tcp.local.", "10.0.0.2"),
      Record("Den._ovra2._tcp.local.", "10.0.0.3"),
      Record("Living Room._ovra2._tcp.local.", "10.0.0.5"),
  };
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"Lounge-ABCDEF012345", {"10.0.0.1"}},
      {"Lounge-ABCDEF012345._ovra2._tcp.local.", {"10.0.0.1"}},
      {"Lounge-ABCDEF012345 (2)", {"10.0.0.4"}},
      {"Living Room", {"10.0.0.5"}},
      {"Den", {"10.0.0.2", "10.0.0.3"}},
      {"Lounge", {}},
      {"lounge-abcdef012345", {}},
      {"Lounge-ABCDEF012345._ovra2", {}},
      {"", {}},
  };
  for (const auto& [name, ips] : cases) {
    SCOPED_TRACE(name);
    std::vector<std::string> matched;
    for (const auto& record : ReceiversNamed(found, name)) matched.emplace_back(record.ip);
    EXPECT_EQ(ips, matched);
  }
}

TEST(OvraSendCastKeys, TypedCommands) {
  using Key = CastKey::Kind;
  // Short and long forms lead to the same kind, and blanks around a command are ignored, as " r "
  // shows.
  const std::pair<std::string, Key> plain[] = {
      {"p", Key::Pause},
      {"pause", Key::Pause},
      {" r ", Key::Resume},
      {"resume", Key::Resume},
      {"f", Key::Fullscreen},
      {"w", Key::ExitFullscreen},
      {"window", Key::ExitFullscreen},
      {"h", Key::Help},
  };
  for (const auto& [line, kind] : plain) EXPECT_EQ(kind, ParseCastKey(line).kind) << line;

  // The order is size, kbit/s, then frames per second: 2500 is the bitrate and 25 the frame rate.
  // Swapped fields in the parser would show up here.
  const CastKey codec = ParseCastKey("codec 1280x720 2500 25");
  ASSERT_EQ(Key::Codec, codec.kind) << codec.error;
  EXPECT_EQ(1280, codec.width);
  EXPECT_EQ(720, codec.height);
  EXPECT_EQ(2500, codec.bitrate);
  EXPECT_EQ(25, codec.framerate);
  // 0 stands for "keep what is running": 0x0 leaves the size alone, and a frame rate left out
  // comes back as 0.
  const CastKey keep = ParseCastKey("c 0x0 800");
  ASSERT_EQ(Key::Codec, keep.kind) << keep.error;
  EXPECT_EQ(0, keep.width);
  EXPECT_EQ(0, keep.framerate);

  // An empty line is invalid but carries no message, so pressing Enter alone gives the user
  // nothing to read. 0x0 is accepted above while 1280x0 is refused here: a size is kept as a whole
  // or not at all.
  const std::pair<std::string, std::string> bad[] = {
      {"", ""},
      {"x", "unknown command \"x\" (h for the list)"},
      {"p now", "\"p\" takes no arguments"},
      {"c 1280x720", "codec takes WIDTHxHEIGHT KBPS [FPS]"},
      {"c 1280 2000", "invalid size \"1280\": WIDTHxHEIGHT up to 7680x4320, or 0x0 to keep it"},
      {"c 1280x0 2000", "invalid size \"1280x0\": WIDTHxHEIGHT up to 7680x4320, or 0x0 to keep it"},
      {"c 99999x720 2000", "invalid size \"99999x720\": WIDTHxHEIGHT up to 7680x4320, or 0x0 to keep it"},
      {"c 1280x720 -5", "invalid bitrate \"-5\": kbit/s"},
      {"c 1280x720 2000 500", "invalid framerate \"500\": 0 to 120"},
  };
  for (const auto& [line, error] : bad) {
    const CastKey key = ParseCastKey(line);
    EXPECT_EQ(Key::Invalid, key.kind) << line;
    EXPECT_EQ(error, key.error) << line;
  }
}

// One Xvfb and one PulseAudio server for the suite; each test runs the program against its own receiver.
class OvraSendProgram : public ::testing::Test {
 protected:
  // The desktop outlives the single tests, so what one leaves on it, such as the pointer's
  // position, is there for the next. A failed start is not noticed here; SetUp reads error() and
  // fails each test with the reason before its body runs.
  static void SetUpTestSuite() { desktop_ = new casting_testing::DesktopServers(1920, 1080); }
  static void TearDownTestSuite() { delete desktop_; }
  void SetUp() override {
    ASSERT_EQ("", desktop_->error());
    // mkdtemp replaces the six X's in place, so the pattern must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ovra-send-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    root_ = pattern;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);  // the sender's log folder
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::unique_ptr<ChildProcess> Cast(const FakeReceiver& receiver, std::vector<std::string> extra = {},
                                     bool withInput = false) {
    std::vector<std::string> argv{OVRA_SEND, "cast", "127.0.0.1:" + std::to_string(receiver.port()), "--pin", "1234"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return std::make_unique<ChildProcess>(argv, (root_ / "output").string(), withInput);
  }

  static casting_testing::DesktopServers* desktop_;
  std::filesystem::path root_;
};
casting_testing::DesktopServers* OvraSendProgram::desktop_ = nullptr;

TEST_F(OvraSendProgram, CastsUntilTheReceiverHangsUpOverTcpAndUdp) {
  for (const bool udp : {false, true}) {
    SCOPED_TRACE(udp ? "UDP" : "TCP");
    fake_receiver::Options options;
    options.transport = udp ? fake_receiver::Transport::Udp : fake_receiver::Transport::Tcp;
    options.video_sink = true;
    FakeReceiver receiver(options);
    auto program = Cast(
        receiver, udp ? std::vector<std::string>{"--udp", "--name", "den"} : std::vector<std::string>{"--name", "den"});
    // Waiting for this event comes before reading the setup message: at(0) throws if the receiver
    // has none yet.
    ASSERT_TRUE(program->WaitForOutput("mirroring", 15s)) << program->output();
    EXPECT_EQ("den", receiver.receivedOfType("setup").at(0).json["name"].asString());
    // The token is read once the session is up. The last argument, 1, is the number the program
    // must print in "session notify 1".
    receiver.sendNotify(900, receiver.sessionToken(), options.session, 1);
    EXPECT_TRUE(program->WaitForOutput("session notify 1", 10s)) << program->output();
    receiver.sendHangup(901, receiver.sessionToken(), options.session);
    // A hang-up by the receiver is a normal end with status 0, although the event reports "call
    // end 2"; the call's code and the exit status are separate numbers.
    EXPECT_EQ(0, program->Wait(15s)) << program->output();
    const std::string output = program->output();
    EXPECT_NE(std::string::npos, output.find("call end 2 (the receiver hung up)")) << output;
    // Each event line starts with its UTC time stamp.
    EXPECT_NE(std::string::npos, output.find("Z logged in")) << output;
    // Without this the UDP pass could find "mirroring" in the text left by the TCP pass and go on
    // before its own cast has started.
    std::filesystem::remove(root_ / "output");
  }
}

TEST_F(OvraSendProgram, TypedCommandsReachTheSession) {
  fake_receiver::Options options;
  options.transport = fake_receiver::Transport::Udp;  // media over UDP: a real stream to pause and change
  FakeReceiver receiver(options);
  auto program = Cast(receiver, {"--udp"}, true);
  ASSERT_TRUE(program->WaitForOutput("mirroring", 15s)) << program->output();
  // Looks through the messages received for an "update" with this ctrl value, so it also succeeds
  // when the message came before the call. Fullscreen is expected as 0 and leaving it as 1.
  const auto updateSeen = [&receiver](int ctrl) {
    return receiver.waitFor([ctrl](const auto& all) {
      for (const auto& m : all) {
        if (m.type == "update" && m.json["ctrl"].asInt() == ctrl) return true;
      }
      return false;
    });
  };
  // Each typed line is paired with the text it must produce. The line feed completes the command.
  // "nonsense" comes last and must only be reported, since the cast is expected to be running
  // afterwards.
  const std::pair<std::string, std::string> steps[] = {
      {"f\n", "fullscreen asked"},
      {"window\n", "fullscreen left"},
      {"p\n", "paused"},
      {"resume\n", "resumed"},
      {"codec 1280x720 2000 25\n", "codec 1280x720 2000 kbit/s 25 fps"},
      {"nonsense\n", "unknown command \"nonsense\""},
  };
  for (const auto& [input, event] : steps) {
    ASSERT_TRUE(program->WriteInput(input));
    // The next command is written after this wait, so "resume" is typed when the pause has already
    // been reported.
    EXPECT_TRUE(program->WaitForOutput(event, 10s)) << program->output();
  }
  EXPECT_TRUE(updateSeen(0)) << "fullscreen reaches the receiver";
  EXPECT_TRUE(updateSeen(1)) << "so does leaving it";
  // Checked after the last step, so a failure reported by any of the commands is caught, even one
  // printed after its own event.
  EXPECT_EQ(std::string::npos, program->output().find("failed")) << program->output();

  // The end of input leaves the cast running until the receiver hangs up.
  program->CloseInput();
  // -1 is the result expected for a program still running when the limit passes. A passing test
  // therefore spends the full 500 ms here.
  EXPECT_EQ(-1, program->Wait(500ms)) << program->output();
  receiver.sendHangup(901, receiver.sessionToken(), options.session);
  EXPECT_EQ(0, program->Wait(15s)) << program->output();
}

// Ctrl+C or a stop request hangs up first: the receiver hears "hangup" before the program ends. (Over TCP,
// with video that really arrives, in ovra_send_media_test.)
TEST_F(OvraSendProgram, AnInterruptHangsUpAndEndsTheCastCleanly) {
  for (const bool udp : {true}) {
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(udp ? "UDP " : "TCP ") + std::to_string(signal));
      fake_receiver::Options options;
      options.transport = udp ? fake_receiver::Transport::Udp : fake_receiver::Transport::Tcp;
      FakeReceiver receiver(options);
      auto program = Cast(receiver, udp ? std::vector<std::string>{"--udp"} : std::vector<std::string>{});
      ASSERT_TRUE(program->WaitForOutput("mirroring", 15s)) << program->output();
      // The signal is sent after "mirroring", when there is a session to hang up; both signals
      // must lead to the same clean end.
      kill(program->pid(), signal);
      EXPECT_EQ(0, program->Wait(15s)) << program->output();
      EXPECT_NE(std::string::npos, program->output().find("stopped")) << program->output();
      // The program has already exited, so the hang-up must have been sent by now. The 500 ms only
      // give the receiver time to take it in.
      EXPECT_TRUE(receiver.waitForCount("hangup", 1, std::chrono::milliseconds(500)))
          << "no hangup reached the receiver\n"
          << program->output();
      std::filesystem::remove(root_ / "output");
    }
  }
}

TEST_F(OvraSendProgram, ARefusedLoginEndsWithStatus2) {
  FakeReceiver receiver;
  // Set before the program starts, so the login already meets the refusal. The 7 must reappear in
  // the message, while the exit status is 2 whatever the code.
  receiver.setAnswer("login", fake_receiver::Answer::Error, 7);
  auto program = Cast(receiver);
  EXPECT_EQ(2, program->Wait(15s)) << program->output();
  EXPECT_NE(std::string::npos, program->output().find("refused the login (7)")) << program->output();
}

TEST_F(OvraSendProgram, ALostSessionOrNoReceiverEndsWithStatus1) {
  {
    fake_receiver::Options options;
    options.video_sink = true;
    FakeReceiver receiver(options);
    auto program = Cast(receiver);
    // The whole line is matched, from the Z that ends the time stamp to the line feed, so a longer
    // message containing the word cannot pass for the event.
    ASSERT_TRUE(program->WaitForOutput("Z mirroring\n", 15s)) << program->output();
    // The connection closes without a hangup message. That is the difference from a normal end:
    // status 1 instead of 0.
    receiver.closeConnection();
    EXPECT_EQ(1, program->Wait(30s)) << program->output();
    EXPECT_NE(std::string::npos, program->output().find("ended")) << program->output();
  }
  // The block above has ended its program and receiver by now, program first, as locals are
  // destroyed in reverse order. The file can go before the second cast uses the path.
  std::filesystem::remove(root_ / "output");
  {
    FakeReceiver silent;
    silent.setAnswer("login", fake_receiver::Answer::Silent);
    auto program = Cast(silent);
    // The limit has to outlast the sender's own patience with a login that gets no answer; a
    // shorter one would fail before the program gives up.
    EXPECT_EQ(1, program->Wait(30s)) << program->output();
    EXPECT_NE(std::string::npos, program->output().find("cannot be reached")) << program->output();
  }
}

TEST_F(OvraSendProgram, BadArgumentsEndWithStatus1AndTheReason) {
  // No receiver is running: the arguments must be refused before anything is contacted. The
  // complete output is compared, so one extra line on either run of text breaks the test.
  ChildProcess program({OVRA_SEND, "cast", "127.0.0.1:8188"}, (root_ / "output").string());
  EXPECT_EQ(1, program.Wait(10s));
  EXPECT_EQ("ovra-send: cast needs --pin\nTry 'ovra-send --help'.\n", program.output());
  ChildProcess help({OVRA_SEND, "--help"}, (root_ / "help").string());
  EXPECT_EQ(0, help.Wait(10s));
  // Position 0 means the output begins with "Usage:"; a warning printed ahead of it would fail.
  EXPECT_EQ(0u, help.output().find("Usage:")) << help.output();
}

// --size, --fps and --kbps set the encoding the capture starts with: the frames the receiver decodes have the
// size asked for (the desktop is 1920 x 1080), and the desktop's size without them.
TEST_F(OvraSendProgram, TheStartEncodingReachesTheStream) {
  struct Case {
    std::vector<std::string> options;
    int width, height;
    std::string event;
  };
  // 640x360 has the desktop's 16:9 shape. The second row gives no options and so expects the
  // captured size, 1920x1080.
  const Case cases[] = {
      {{"--size", "640x360", "--fps", "10", "--kbps", "800"}, 640, 360, "encoding 640x360 10 fps 800 kbit/s"},
      {{}, 1920, 1080, "mirroring"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    pipra_testing::VideoReceiver video;
    ASSERT_TRUE(video.error().empty()) << video.error();
    fake_receiver::Options options;
    options.transport = fake_receiver::Transport::Udp;  // this fixture takes video over UDP only
    // The receiver announces the decoder's port, so the stream goes to the object that can tell
    // the size of its frames.
    options.vport = video.port();
    FakeReceiver receiver(options);
    std::vector<std::string> extra{"--udp"};
    extra.insert(extra.end(), c.options.begin(), c.options.end());
    auto program = Cast(receiver, extra);
    ASSERT_TRUE(program->WaitForOutput("mirroring", 15s)) << program->output();
    // Read as soon as "mirroring" has appeared, so the encoding event must be printed before it.
    // For the second row the wait above has already proved the text.
    EXPECT_NE(std::string::npos, program->output().find(c.event)) << program->output();
    // No colour matches: the frames decoded for five seconds are read for their size alone.
    EXPECT_FALSE(video.WaitForColour(0, 0, {-1000, -1000, -1000}, c.width, c.height, 5s));
    // The description must start with the size. Searching anywhere would let "1640x360 with" pass
    // for "640x360 with"; position 0 rules that out.
    EXPECT_EQ(0u, video.lastFrame().find(std::to_string(c.width) + "x" + std::to_string(c.height) + " with"))
        << video.lastFrame();
    receiver.sendHangup(901, receiver.sessionToken(), options.session);
    EXPECT_EQ(0, program->Wait(15s)) << program->output();
    std::filesystem::remove(root_ / "output");
  }
}

// A UDP socket on a fixed loopback port, as the receiver's end where the desktop registers for input.
class FixedPortSocket {
 public:
  // The port is given in host byte order, the address in network byte order. Failure does not
  // throw; callers ask bound(), which makes the class serve as a probe too: when another socket
  // holds the port, bind fails and bound() is false.
  explicit FixedPortSocket(uint16_t port, in_addr_t address = htonl(INADDR_LOOPBACK))
      : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = address;
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  }
  // Closing frees the port at once. A probe made as a temporary lasts for one statement, so the
  // program can take the port afterwards.
  ~FixedPortSocket() {
    if (fd_ >= 0) close(fd_);
  }
  bool bound() const { return bound_; }
  // The next datagram's JSON (its text ends with a line feed and a NUL), or null after `limit`.
  Json::Value Receive(std::chrono::milliseconds limit) {
    // The limit is split because the microseconds must stay below one million: 1500 ms becomes 1 s
    // and 500000 us. It must be above zero, since a zero SO_RCVTIMEO means waiting without end.
    timeval wait{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    Json::Value json;
    // On a timeout recv gives -1 and json stays null. strnlen drops the NUL and never reads past
    // the bytes received: {"a":1} with its line feed and NUL is 9 bytes, of which 8 are parsed.
    if (n > 0) Json::Reader().parse(std::string(buffer, strnlen(buffer, static_cast<size_t>(n))), json);
    return json;
  }

 private:
  int fd_;
  bool bound_ = false;
};

constexpr uint16_t kReverseRegistrationPort = 8186;  // where a receiver hears registrations
constexpr uint16_t kReverseInputPort = 8192;         // the desktop's end of the channel

// Without --input nothing listens for the receiver's mouse; with it the desktop registers with the receiver and
// a mouse press the receiver sends moves this desktop's pointer.
TEST_F(OvraSendProgram, InputLetsTheReceiversMouseMoveThisDesktop) {
  // Bound before either program starts, so a registration sent early waits in the socket's queue
  // until Receive is called.
  FixedPortSocket registrations(kReverseRegistrationPort);
  ASSERT_TRUE(registrations.bound()) << "UDP port 8186 on loopback is taken";
  // The pass without --input comes first because both share the registration socket: a
  // registration left over from the other pass would break the check that none came.
  for (const bool input : {false, true}) {
    SCOPED_TRACE(input ? "--input" : "no --input");
    fake_receiver::Options options;
    options.transport = fake_receiver::Transport::Udp;  // this fixture takes video over UDP only
    FakeReceiver receiver(options);
    auto program =
        Cast(receiver, input ? std::vector<std::string>{"--udp", "--input"} : std::vector<std::string>{"--udp"});
    ASSERT_TRUE(program->WaitForOutput("mirroring", 15s)) << program->output();
    if (!input) {
      // Binding to every address fails if the port is held on any of them, so success shows that
      // no one listens there.
      EXPECT_TRUE(FixedPortSocket(kReverseInputPort, htonl(INADDR_ANY)).bound()) << "something listens on 8192";
      EXPECT_TRUE(registrations.Receive(500ms).isNull()) << "a registration came without --input";
    } else {
      ASSERT_TRUE(program->WaitForOutput("input from the receiver on", 10s)) << program->output();
      const Json::Value registration = registrations.Receive(5s);
      ASSERT_EQ("reverse_reg", registration["msg"].asString()) << registration.toStyledString();
      EXPECT_EQ("ovra-send", registration["devicename"].asString());
      // Kept for sync() below, which needs the id the desktop registered under.
      const std::string deviceId = registration["deviceid"].asString();
      EXPECT_FALSE(FixedPortSocket(kReverseInputPort, htonl(INADDR_ANY)).bound()) << "nothing listens on 8192";

      FakeReverseReceiver mouse;  // the receiver's mouse, from the receiver's address
      ASSERT_TRUE(mouse.ok());
      // The view has the desktop's own size, 1920x1080, so the point needs no scaling and the
      // pointer is expected at the same 700, 400.
      mouse.send(R"({"msg":"reverse","type":0,"x":700,"y":400,"seq":1,"view_width":1920,"view_height":1080})");
      mouse.send(R"({"msg":"reverse","type":1,"x":700,"y":400,"seq":2,"view_width":1920,"view_height":1080})");
      // The pointer is read after this answer; straight after send() it might not have moved yet.
      ASSERT_TRUE(mouse.sync(deviceId).has_value()) << "no answer on the input channel";
      casting_testing::XObserver observer(desktop_->xvfb().display());
      ASSERT_TRUE(observer.ok());
      EXPECT_EQ(std::make_pair(700, 400), observer.Pointer());
    }
    receiver.sendHangup(901, receiver.sessionToken(), receiver.options().session);
    EXPECT_EQ(0, program->Wait(15s)) << program->output();
    std::filesystem::remove(root_ / "output");
  }
}

}  // namespace
}  // namespace ovra_send
