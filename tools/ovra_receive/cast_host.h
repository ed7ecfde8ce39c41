// The receiver around its control sessions: the one cast at a time with its video, sound and input, the window,
// and what the sender and the viewer ask of them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tools/ovra_receive/audio_player.h"
#include "tools/ovra_receive/command_line.h"
#include "tools/ovra_receive/control_listener.h"
#include "tools/ovra_receive/control_session.h"
#include "tools/ovra_receive/receiver_window.h"
#include "tools/ovra_receive/reverse_input.h"
#include "tools/ovra_receive/video_player.h"

namespace ovra_receive {

class CastHost : public SessionHost {
 public:
  CastHost(Options options, std::string pin) : options_(std::move(options)), pin_(std::move(pin)), listener_(*this) {}

  // Window, control port and input channel; false with error() set.
  bool Start();
  const std::string& error() const { return error_; }
  // Ctrl+C: hangs up a running cast.
  void HangUp();
  // The hang-up has been answered, or there is nobody left to answer it.
  bool HangupDone() const;

  bool PinMatches(const std::string& given) const override;
  bool CastBusy(const ControlSession* asking) const override;
  bool StartCast(ControlSession* session, const CastRequest& request, CastPorts& ports) override;
  void CastEnded(ControlSession* session, int code) override;
  void SenderUpdate(int ctrl, int value) override;
  void SenderMedia(const MediaInfo& media) override;
  void SessionClosed(ControlSession* session) override;

 private:
  void ShowIdle();
  void OnResized(int width, int height);
  void OnPointer(int x, int y, int button, bool pressed);
  void OnKey(char key);

  Options options_;
  std::string pin_;
  std::string error_;
  ReceiverWindow window_;
  ControlListener listener_;
  std::optional<ReverseInput> input_;
  ControlSession* active_ = nullptr;
  ControlSession* hangingUp_ = nullptr;
  std::unique_ptr<VideoPlayer> video_;
  std::unique_ptr<AudioPlayer> audio_;
  std::optional<MediaInfo> media_;  // as the sender last described it
  bool paused_ = false;
};

}  // namespace ovra_receive
