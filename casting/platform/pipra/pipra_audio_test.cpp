// libPipra.so's sound against a private PulseAudio server: a tone played into the default sink reaches the audio
// port as Opus RTP with payload type 37, pause stops it, a selected microphone is captured instead, and a desktop
// without a sound server still casts video.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "casting/platform/pipra/pipra.h"
#include "casting/platform/pipra/testing/audio_receiver.h"
#include "casting/testing/desktop_servers.h"
#include "casting/testing/loopback_socket.h"

namespace {

using casting_testing::DesktopServers;
using pipra_testing::AudioReceiver;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr unsigned kAudioPayloadType = 37;
constexpr double kSilence = 0.01;  // of full scale: Opus keeps digital silence near zero
constexpr double kTone = 0.2;      // the tone plays at half scale; a lossy codec keeps most of it
constexpr PipraEncodeConfig kSmallStream{15, 0, 0, 0 /* ultrafast */, 23, 500, 1, 0, 10, 45};

struct PipraDeleter {
  void operator()(PipraIntf* pipra) const { delete pipra; }
};
using PipraPtr = std::unique_ptr<PipraIntf, PipraDeleter>;

// A sine tone played into the sound server's default sink for as long as it lives.
class Tone {
 public:
  Tone() {
    GError* e = nullptr;
    pipeline_ = gst_parse_launch("audiotestsrc wave=sine freq=440 volume=0.5 is-live=true ! pulsesink", &e);
    g_clear_error(&e);
    if (pipeline_ && gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      gst_object_unref(pipeline_);
      pipeline_ = nullptr;
    }
  }
  ~Tone() {
    if (!pipeline_) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }
  bool ok() const { return pipeline_ != nullptr; }

 private:
  GstElement* pipeline_ = nullptr;
};

// A loopback UDP port that takes the video and counts its datagrams.
class VideoPort {
 public:
  uint16_t port() const { return socket_.port(); }

  int Count(std::chrono::milliseconds period) {
    int count = 0;
    char buffer[2048];
    for (auto deadline = Clock::now() + period; Clock::now() < deadline;) {
      pollfd p{socket_.fd(), POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && recv(socket_.fd(), buffer, sizeof buffer, 0) > 0) ++count;
    }
    return count;
  }

 private:
  ovra::LoopbackSocket socket_{SOCK_DGRAM};
};

class PipraAudioTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(desktop_.error(), "");
    gst_init(nullptr, nullptr);
    pipra_.reset(createPipra(OvraTranUdpFt, "/tmp", ""));
    ASSERT_NE(pipra_, nullptr);
    pipra_->setEncodeConfig(&kSmallStream);
  }

  DesktopServers desktop_{320, 240};  // names itself in DISPLAY and PULSE_SERVER
  PipraPtr pipra_;
};

TEST_F(PipraAudioTest, WhatThePcPlaysArrivesAsOpus) {
  AudioReceiver receiver(kAudioPayloadType);
  ASSERT_EQ(receiver.error(), "");
  VideoPort video;
  ASSERT_EQ(pipra_->startUdpMedia("127.0.0.1", video.port(), receiver.port(), 9, 500, 0, 0), 0);
  ASSERT_EQ(pipra_->startCapture(), 0);

  // Nothing plays yet: the monitor carries silence, which a null sink hands out in blocks of two seconds.
  EXPECT_LT(receiver.Peak(3000ms), kSilence);
  EXPECT_GT(receiver.packets(), 0);
  {
    Tone tone;
    ASSERT_TRUE(tone.ok());
    EXPECT_TRUE(receiver.WaitForSound(kTone, 5s));

    ASSERT_EQ(pipra_->pauseMedia(), 0);
    receiver.Peak(600ms);  // what was already sent drains
    const int paused = receiver.packets();
    receiver.Peak(700ms);
    EXPECT_EQ(receiver.packets(), paused);
    ASSERT_EQ(pipra_->resumeMedia(), 0);
    EXPECT_TRUE(receiver.WaitForSound(kTone, 5s));
  }
  EXPECT_EQ(receiver.packetsOfOtherTypes(), 0);

  const auto before = Clock::now();
  EXPECT_EQ(pipra_->stopCapture(), 0);
  EXPECT_LT(Clock::now() - before, 200ms);
  receiver.Peak(100ms);
  const int stopped = receiver.packets();
  receiver.Peak(500ms);
  EXPECT_EQ(receiver.packets(), stopped);
}

// The fixture's microphone carries only silence, so the tone playing into the speakers must not be heard.
TEST_F(PipraAudioTest, SelectedMicrophoneReplacesWhatThePcPlays) {
  AudioReceiver receiver(kAudioPayloadType);
  ASSERT_EQ(receiver.error(), "");
  VideoPort video;
  ASSERT_EQ(pipra_->micphoneCount(), 1);
  ASSERT_EQ(pipra_->selectMicphone(0), 0);
  ASSERT_EQ(pipra_->startUdpMedia("127.0.0.1", video.port(), receiver.port(), 9, 500, 0, 0), 0);
  ASSERT_EQ(pipra_->startCapture(), 0);
  Tone tone;
  ASSERT_TRUE(tone.ok());
  EXPECT_LT(receiver.Peak(3000ms), kSilence);
  EXPECT_GT(receiver.packets(), 0);
}

TEST_F(PipraAudioTest, ScreenIsCastWithoutASoundServer) {
  setenv("PULSE_SERVER", "unix:/nonexistent/pulse/native", 1);
  VideoPort video;
  ASSERT_EQ(pipra_->startUdpMedia("127.0.0.1", video.port(), video.port() + 1, 9, 500, 0, 0), 0);
  ASSERT_EQ(pipra_->startCapture(), 0);
  EXPECT_EQ(pipra_->isCapturing(), 1);
  EXPECT_GT(video.Count(1500ms), 0);
  EXPECT_EQ(pipra_->pauseMedia(), 0);
}

}  // namespace
