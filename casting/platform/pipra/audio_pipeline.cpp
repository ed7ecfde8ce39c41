#include "casting/platform/pipra/audio_pipeline.h"

#include <gst/rtp/gstrtpbuffer.h>

#include <chrono>
#include <thread>

namespace pipra {
namespace {

constexpr int kOpusBitrate = 64000;  // bits per second: stereo music at a quality a room speaker needs
constexpr int kStartAttempts = 3;
constexpr int kSourceRestarts = 3;  // of the source alone, within one run
constexpr auto kNegotiationLimit = std::chrono::milliseconds(500);  // it agrees within milliseconds when it does

bool SetPayloadType(GstBuffer* buffer) {
  GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
  if (!gst_rtp_buffer_map(buffer, GST_MAP_WRITE, &rtp)) return false;
  gst_rtp_buffer_set_payload_type(&rtp, kAudioPayloadType);
  gst_rtp_buffer_unmap(&rtp);
  return true;
}

// rtpopuspay offers only the dynamic payload types (96-127) in its caps, and the receiver expects 37: the header's
// payload type is rewritten on every packet as it leaves the payloader, everything else stays as it made it.
GstPadProbeReturn RewritePayloadType(GstPad*, GstPadProbeInfo* info, gpointer) {
  if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    SetPayloadType(buffer);
  } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
    GstBufferList* list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    GST_PAD_PROBE_INFO_DATA(info) = list;
    gst_buffer_list_foreach(
        list,
        [](GstBuffer** buffer, guint, gpointer) -> gboolean {
          *buffer = gst_buffer_make_writable(*buffer);
          SetPayloadType(*buffer);
          return TRUE;
        },
        nullptr);
  }
  return GST_PAD_PROBE_OK;
}

GstElement* Build(const AudioSettings& s, std::string& error) {
  GstElement* pipeline = gst_pipeline_new("pipra-audio");
  std::string missing;
  GstElement* src = AddElement(pipeline, "pulsesrc", missing, "source");
  GstElement* valve = AddElement(pipeline, "valve", missing, "valve");
  GstElement* convert = AddElement(pipeline, "audioconvert", missing);
  GstElement* resample = AddElement(pipeline, "audioresample", missing);
  GstElement* format = AddElement(pipeline, "capsfilter", missing);
  GstElement* encoder = AddElement(pipeline, "opusenc", missing);
  GstElement* payloader = AddElement(pipeline, "rtpopuspay", missing);
  GstElement* sink = AddElement(pipeline, "udpsink", missing);
  if (!missing.empty()) {
    error = "GStreamer element " + missing + " is not installed";
    gst_object_unref(pipeline);
    return nullptr;
  }
  g_object_set(src, "device", s.device.c_str(), "client-name", "strell casting", nullptr);
  SetCaps(format, "audio/x-raw,rate=48000,channels=2");  // Opus's own rate: no resampling at the receiver
  g_object_set(encoder, "bitrate", kOpusBitrate, nullptr);
  GstPad* packets = gst_element_get_static_pad(payloader, "src");
  gst_pad_add_probe(packets, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                    RewritePayloadType, nullptr, nullptr);
  gst_object_unref(packets);
  g_object_set(sink, "host", s.host.c_str(), "port", gint(s.port), "sync", FALSE, "async", FALSE, nullptr);
  if (!gst_element_link_many(src, convert, resample, format, valve, encoder, payloader, sink, nullptr)) {
    error = "the audio elements do not link";
    gst_object_unref(pipeline);
    return nullptr;
  }
  return pipeline;
}

// True once pulsesrc has agreed a format with the encoder, which it does within milliseconds of playing.
bool Negotiated(GstElement* pipeline) {
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "source");
  GstPad* pad = gst_element_get_static_pad(src, "src");
  const bool negotiated = gst_pad_has_current_caps(pad);
  gst_object_unref(pad);
  gst_object_unref(src);
  return negotiated;
}

// Takes the source down and up again inside the playing pipeline: its streaming thread starts afresh.
void RestartSource(GstElement* pipeline) {
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "source");
  gst_element_set_state(src, GST_STATE_NULL);
  gst_element_sync_state_with_parent(src);
  gst_object_unref(src);
}

}  // namespace

// pulsesrc (GStreamer 1.22) at times reads before it has agreed a format: a reconfigure event from downstream
// reaches it while its streaming thread starts, the thread skips negotiation, the read answers "flushing" and
// the thread pauses for good while the run looks healthy. On a loaded machine most starts go so. A source
// without a format shortly after the start is taken down and brought back up on its own: it negotiates on its
// restart, by which time the rest of the pipeline has settled. The whole run is started again only after that.
bool AudioPipeline::Start(const AudioSettings& settings, std::string& error) {
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (!stream_.Start([&settings](std::string& e) { return Build(settings, e); }, error)) return false;
    for (int kick = 0; kick < kSourceRestarts; ++kick) {
      bool negotiated = false;
      for (auto deadline = std::chrono::steady_clock::now() + kNegotiationLimit;
           !negotiated && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!stream_.Change([&negotiated](GstElement* pipeline) { negotiated = Negotiated(pipeline); })) {
          return true;  // stopped or failed meanwhile: the error handler has told
        }
      }
      if (negotiated) return true;
      stream_.Change(RestartSource);
    }
    stream_.Stop();
  }
  error = "the sound source never started";
  return false;
}

}  // namespace pipra
