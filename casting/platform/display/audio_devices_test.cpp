// Default-sink mute and microphones against a private PulseAudio server, read back with pactl; no server answers
// its failure code.
#include "casting/platform/display/audio_devices.h"

#include <gtest/gtest.h>

#include "casting/testing/pulse_server.h"

namespace platform {
namespace {

using casting_testing::PulseServer;

// Muted, unmuted and muted again, so both directions are seen to change the sink. The state is
// read back through pactl, a client of its own, so it must have reached the server.
TEST(AudioDevicesTest, MuteReadsBackFromServer) {
  PulseServer pulse;
  ASSERT_FALSE(pulse.server().empty()) << pulse.error();
  const struct {
    bool mute;
    const char* expected;
  } steps[] = {{true, "Mute: yes\n"}, {false, "Mute: no\n"}, {true, "Mute: yes\n"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.mute);
    EXPECT_EQ(SetDefaultSinkMute(step.mute, pulse.server().c_str()), mute_result::Ok);
    EXPECT_EQ(pulse.Pactl("get-sink-mute @DEFAULT_SINK@"), step.expected);
  }
  // The last step left the default sink muted, so a call that muted every sink would read "Mute:
  // yes" here.
  EXPECT_EQ(pulse.Pactl("get-sink-mute headphones"), "Mute: no\n");  // only the default sink
}

TEST(AudioDevicesTest, MicrophonesLeaveOutSinkMonitors) {
  PulseServer pulse;
  ASSERT_FALSE(pulse.server().empty()) << pulse.error();
  const std::vector<Microphone> microphones = ListMicrophones(pulse.server().c_str());
  // In PulseAudio each sink brings a monitor source, so an unfiltered list would hold more than
  // the one microphone. The assertion also ends the test before index 0 of an empty list is read.
  ASSERT_EQ(microphones.size(), 1u);
  EXPECT_EQ(microphones[0].name, "microphone");
  EXPECT_EQ(microphones[0].description, PulseServer::kMicrophoneDescription);
}

TEST(AudioDevicesTest, NoServerAnswersFailureCode) {
  EXPECT_EQ(SetDefaultSinkMute(true, "unix:/nonexistent/pulse/native"), mute_result::NoServer);
  EXPECT_TRUE(ListMicrophones("unix:/nonexistent/pulse/native").empty());
}

TEST(AudioDevicesTest, NoSinkAnswersFailureCode) {
  PulseServer pulse;
  ASSERT_FALSE(pulse.server().empty()) << pulse.error();
  pulse.Pactl("unload-module module-null-sink");
  // One line is printed per sink, so empty output means that no sink is left, not even one the
  // server put in place of those unloaded.
  ASSERT_EQ(pulse.Pactl("list short sinks"), "");
  EXPECT_EQ(SetDefaultSinkMute(true, pulse.server().c_str()), mute_result::NoDefaultSink);
}

}  // namespace
}  // namespace platform
