#include "casting/control/ctrl/testing/recording_sender_host.h"

#include <algorithm>

#include "casting/base/ov_event_ctx.h"
#include "casting/base/testing/loop_environment.h"

namespace ovra {

namespace {

std::string describeChannel(const OvraMediaChannel* channel) {
  if (channel == nullptr) return "none";
  return std::string(channel->ip) + ":" + std::to_string(channel->port) + "/" + std::to_string(channel->tran_type) +
         "/" + std::to_string(channel->tran_ft) + "/" + std::to_string(channel->payload_type);
}

void record(const std::string& event) {
  RecordingSenderHost& host = RecordingSenderHost::instance();
  if (!OvEventCtx::instance().isLoopThread()) host.off_loop_call = true;
  host.add(event);
}

void onCreateError(void*, int reason) { record("error " + std::to_string(reason)); }

int onOpenMedia(void*, const char*, int, int, int, int, const OvraVideoCodecPara*) {
  record("open-v1");
  return 0;
}

int onOpenMediaV2(void*, const OvraMediaDesp* media) {
  const OvraAudioFormat* format = media->audio_format;
  record("open video " + describeChannel(media->video) + " " + describe(media->video_codec) + " audio " +
         describeChannel(media->audio) + " " + std::to_string(format->sample_rate) + "/" +
         std::to_string(format->channels) + "/" + std::to_string(format->reserved) + " mouse " +
         describeChannel(media->mouse));
  return RecordingSenderHost::instance().open_media_result.load();
}

void onSessionEnd(void*, int reason) { record("end " + std::to_string(reason)); }

void onSessionUpdate(void*, int ctrl, int value) {
  record("update " + std::to_string(ctrl) + " " + std::to_string(value));
}

int onSessionNotify(void*, int status) {
  record("notify " + std::to_string(status));
  return 0;
}

void onProbed(const char* ip, int port, const char* name, const char* serial) {
  record(std::string("probed ") + ip + " " + std::to_string(port) + " " + name + " " + serial);
}

int onNegotiation(void*, const OvraVideoCodecPara* codec) {
  record("negotiation " + describe(codec));
  return RecordingSenderHost::instance().negotiation_result.load();
}

int onGetCodecs(void*, OvraVideoCodecPara** list, int* count, int codecType) {
  record("codecs " + std::to_string(codecType));
  static thread_local std::vector<OvraVideoCodecPara> codecs;  // stays while the stack reads it
  codecs = RecordingSenderHost::instance().codecs();
  *list = codecs.empty() ? nullptr : codecs.data();
  *count = static_cast<int>(codecs.size());
  return 0;
}

int onHeartbeatLost(void*, int lostCount) {
  record("lost " + std::to_string(lostCount));
  return RecordingSenderHost::instance().heartbeat_lost_result.load();
}

int onHeartbeatRecovered(void*) {
  record("recovered");
  return 0;
}

}  // namespace

std::string describe(const OvraVideoCodecPara* codec) {
  if (codec == nullptr) return "none";
  return std::to_string(codec->framerate) + "/" + std::to_string(codec->max_framerate) + "/" +
         std::to_string(codec->bitrate) + "/" + std::to_string(codec->codec) + "/" + std::to_string(codec->width) +
         "x" + std::to_string(codec->height);
}

RecordingSenderHost& RecordingSenderHost::instance() {
  static RecordingSenderHost host;
  return host;
}

const OvraSendCallbacks& RecordingSenderHost::callbacks() {
  static const OvraSendCallbacks table{onCreateError,       onOpenMedia, onOpenMediaV2, onSessionEnd, onSessionUpdate,
                                       onSessionNotify,     onProbed,    onNegotiation, onGetCodecs,  onHeartbeatLost,
                                       onHeartbeatRecovered};
  return table;
}

void RecordingSenderHost::reset() {
  std::lock_guard<std::mutex> guard(lock_);
  events_.clear();
  open_media_result = 0;
  negotiation_result = 0;
  heartbeat_lost_result = 0;
  off_loop_call = false;
  codecs_.clear();
}

void RecordingSenderHost::setCodecs(std::vector<OvraVideoCodecPara> codecs) {
  std::lock_guard<std::mutex> guard(lock_);
  codecs_ = std::move(codecs);
}

std::vector<OvraVideoCodecPara> RecordingSenderHost::codecs() const {
  std::lock_guard<std::mutex> guard(lock_);
  return codecs_;
}

std::vector<std::string> RecordingSenderHost::events() const {
  std::lock_guard<std::mutex> guard(lock_);
  return events_;
}

std::vector<std::string> RecordingSenderHost::eventsExcept(const std::string& prefix) const {
  std::vector<std::string> kept;
  for (const auto& event : events()) {
    if (event.rfind(prefix, 0) != 0) kept.push_back(event);
  }
  return kept;
}

size_t RecordingSenderHost::count(const std::string& event) const {
  auto all = events();
  return static_cast<size_t>(std::count(all.begin(), all.end(), event));
}

bool RecordingSenderHost::waitFor(const std::string& event, std::chrono::milliseconds timeout) const {
  return waitUntil([&] { return count(event) > 0; }, timeout);
}

std::string RecordingSenderHost::waitForPrefix(const std::string& prefix, std::chrono::milliseconds timeout) const {
  std::string found;
  waitUntil(
      [&] {
        for (const auto& event : events()) {
          if (event.rfind(prefix, 0) == 0) {
            found = event;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

std::string RecordingSenderHost::dump() const {
  std::string all;
  for (const auto& event : events()) all += event + "\n";
  return all;
}

void RecordingSenderHost::add(const std::string& event) {
  std::lock_guard<std::mutex> guard(lock_);
  events_.push_back(event);
}

}  // namespace ovra
