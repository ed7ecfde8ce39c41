/*
 * Holds the one running cast and ties the window, the control port, the two players and the mouse
 * channel together. A session starts a cast through StartCast, which makes it active_; until
 * CastEnded or SessionClosed clears that pointer, other sessions find the host busy, and resizes,
 * keys and mouse events are sent on its behalf. The sender's updates travel the other way, to the
 * window and the event log. Start must succeed before a cast, since the video player is built on
 * the window's id.
 */
#include "tools/ovra_receive/cast_host.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "tools/ovra_send/event_log.h"

namespace ovra_receive {

namespace {

// The sender's update codes this receiver acts on, and the ones it sends.
enum UpdateCode : int {
  kFullscreenOn = 0,
  kFullscreenOff = 1,
  // These two go out from OnKey; the other four are acted on when they arrive in SenderUpdate.
  kPause = 5,
  kResume = 6,
  kVirtualScreen = 7,
  kPhysicalScreen = 8
};

}  // namespace

bool CastHost::Start() {
  const std::string title = options_.name + " (ovra-receive)";
  WindowEvents events{
      [this](int w, int h) { OnResized(w, h); },
      [this](int x, int y, int button, bool pressed) { OnPointer(x, y, button, pressed); },
      [this](char key) { OnKey(key); },
  };
  if (!window_.Open(options_.width, options_.height, title, events)) {
    error_ = window_.error();
    return false;
  }
  if (!listener_.Open(options_.port)) {
    error_ = listener_.error();
    return false;
  }
  // Without input the optional stays empty, which later makes StartCast hand out mouse port 0 and
  // OnPointer ignore the mouse.
  if (options_.input) {
    input_.emplace();
    if (!input_->Open()) {
      error_ = input_->error();
      return false;
    }
  }
  ShowIdle();
  return true;
}

void CastHost::ShowIdle() {
  window_.ShowLines({options_.name, "PIN " + pin_, "port " + std::to_string(options_.port) + ", waiting for a cast"});
}

bool CastHost::PinMatches(const std::string& given) const {
  // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides; its running time does not tell where the first difference lies.
  return given.size() == pin_.size() && CRYPTO_memcmp(given.data(), pin_.data(), pin_.size()) == 0;
}

// The casting session itself does not count as busy, so it may ask again during its own cast.
bool CastHost::CastBusy(const ControlSession* asking) const { return active_ != nullptr && active_ != asking; }

bool CastHost::StartCast(ControlSession* session, const CastRequest& request, CastPorts& ports) {
  VideoEvents events{
      [this](int width, int height, int fps) {
        // A rate of 0 is replaced by the one the sender described. media_ is read when the event
        // comes, not when the cast starts, so a later SenderMedia counts.
        if (fps == 0 && media_) fps = media_->framerate;
        ovra_send::PrintEvent("video " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                              std::to_string(fps) + " fps");
      },
      [this](bool stalled) {
        ovra_send::PrintEvent(stalled ? "video stalled" : "video flowing again");
        window_.ShowNotice(stalled ? " video stalled: no picture from the sender " : "");
      },
      [this](const std::string& error) {
        ovra_send::PrintEvent("video stopped: " + error);
        window_.ShowNotice(" video stopped: " + error + " ");
      },
  };
  // Both players stay in locals until each has its port. A refusal then destroys them on return
  // and leaves the members as they were; ports.video may already be filled by then, so ports count
  // only when the result is true.
  auto video = std::make_unique<VideoPlayer>(window_.id(), events);
  ports.video = video->Open(request.videoTcp, request.senderIp, window_.width(), window_.height());
  if (ports.video == 0) {
    ovra_send::PrintEvent("cast from " + request.senderIp + " refused: " + video->error());
    return false;
  }
  auto audio =
      std::make_unique<AudioPlayer>([](const std::string& error) { ovra_send::PrintEvent("sound stopped: " + error); });
  ports.audio = audio->Open();
  if (ports.audio == 0) {
    ovra_send::PrintEvent("cast from " + request.senderIp + " refused: " + audio->error());
    return false;
  }
  // A port together with an error text means the audio output failed to start: the cast goes on
  // without sound.
  if (!audio->error().empty()) ovra_send::PrintEvent("no sound: " + audio->error());
  ports.mouse = input_ ? ReverseInput::kRegistrationPort : 0;
  if (input_) input_->SetSender(request.senderIp);
  video_ = std::move(video);
  audio_ = std::move(audio);
  media_ = request.media;
  active_ = session;
  paused_ = false;
  window_.ShowLines({});
  return true;
}

void CastHost::CastEnded(ControlSession* session, int code) {
  // A session that is not the casting one may end as well; it must not tear down another session's
  // cast.
  if (session != active_) return;
  ovra_send::PrintEvent("call end " + std::to_string(code));
  active_ = nullptr;
  video_.reset();
  audio_.reset();
  media_.reset();
  if (input_) input_->SetSender("");
  ShowIdle();
}

void CastHost::SessionClosed(ControlSession* session) {
  // Both pointers are dropped before Release schedules the session's deletion; otherwise
  // HangupDone could read a deleted session.
  if (session == active_) active_ = nullptr;
  if (session == hangingUp_) hangingUp_ = nullptr;
  listener_.Release(session);
}

void CastHost::HangUp() {
  if (active_ == nullptr) return;
  // Remembered apart from active_, which CastEnded may clear before the sender's answer is seen.
  hangingUp_ = active_;
  active_->HangUp();
}

bool CastHost::HangupDone() const { return hangingUp_ == nullptr || hangingUp_->hangupAnswered(); }

void CastHost::SenderUpdate(int ctrl, int value) {
  switch (ctrl) {
    case kFullscreenOn:
    case kFullscreenOff:
      ovra_send::PrintEvent(ctrl == kFullscreenOn ? "fullscreen asked by the sender" : "fullscreen left by the sender");
      window_.SetFullscreen(ctrl == kFullscreenOn);
      break;
    case kVirtualScreen:
    case kPhysicalScreen:
      ovra_send::PrintEvent(ctrl == kVirtualScreen ? "the sender casts a virtual screen"
                                                   : "the sender casts its screen");
      break;
    default: ovra_send::PrintEvent("update " + std::to_string(ctrl) + " " + std::to_string(value) + " from the sender");
  }
}

void CastHost::SenderMedia(const MediaInfo& media) {
  // Kept as the base for the request OnResized sends, so that only the size differs from what the
  // sender last described.
  media_ = media;
  ovra_send::PrintEvent("the sender changes the video to " + std::to_string(media.width) + "x" +
                        std::to_string(media.height) + " at " + std::to_string(media.framerate) + " fps");
}

void CastHost::OnResized(int width, int height) {
  if (video_) video_->Resize(width, height);
  if (active_ == nullptr) return ShowIdle();
  // The sender encodes for the new size: no pixels wasted on a small window, none missing on a large one.
  MediaInfo wanted = media_.value_or(MediaInfo{});
  // Clearing the lowest bit rounds down to an even number: a window of 1281x721 asks for 1280x720.
  wanted.width = width & ~1;
  wanted.height = height & ~1;
  // Fallbacks for a sender that described no video or left these at 0. media_ itself is not
  // changed here; it follows when the sender reports its new video.
  if (wanted.framerate == 0) wanted.framerate = 30;
  if (wanted.bitrate == 0) wanted.bitrate = 4000;
  ovra_send::PrintEvent("window " + std::to_string(width) + "x" + std::to_string(height) + ": asking for " +
                        std::to_string(wanted.width) + "x" + std::to_string(wanted.height));
  active_->SendUpdateMedia(wanted);
}

void CastHost::OnPointer(int x, int y, int button, bool pressed) {
  if (!input_ || !video_ || active_ == nullptr) return;
  const int vw = video_->videoWidth(), vh = video_->videoHeight();
  const int ww = window_.width(), wh = window_.height();
  // The sizes are divisors below, so a picture or window without a size ends here.
  if (vw <= 0 || vh <= 0 || ww <= 0 || wh <= 0) return;
  // The picture is scaled to fit with its proportions kept and centred: undo that to get the picture's pixel under
  // the window pixel's centre.
  const double scale = std::min(static_cast<double>(ww) / vw, static_cast<double>(wh) / vh);
  // A 1280x720 picture in a 1920x1200 window has scale min(1.5, 1.67) = 1.5, left 0 and top (1200
  // - 1080) / 2 = 60. Window pixel (960, 600) becomes 960.5 / 1.5 = 640 and 540.5 / 1.5 = 360, the
  // middle of the picture.
  const double left = (ww - vw * scale) / 2, top = (wh - vh * scale) / 2;
  const int px = static_cast<int>((x + 0.5 - left) / scale), py = static_cast<int>((y + 0.5 - top) / scale);
  if (px < 0 || py < 0 || px >= vw || py >= vh) return;  // on the black borders
  input_->Send(px, py, vw, vh, button, pressed);
}

void CastHost::OnKey(char key) {
  if (key == 'f') {
    window_.SetFullscreen(!window_.fullscreen());
  } else if (key == 'p' && active_ != nullptr) {
    // StartCast sets this back to false, so a pause does not carry over into the next cast.
    paused_ = !paused_;
    if (video_) video_->SetPaused(paused_);
    active_->SendUpdate(paused_ ? kPause : kResume, 0);
    ovra_send::PrintEvent(paused_ ? "paused" : "resumed");
  }
}

}  // namespace ovra_receive
