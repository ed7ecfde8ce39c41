#include "casting/platform/pipra/video_pipeline.h"

#include <cstring>

#include "casting/platform/pipra/tcp_connect.h"

namespace pipra {
namespace {

constexpr int kDefaultFramerate = 15;
constexpr int kDefaultBitrateKbps = 2000;
constexpr int kDefaultGopSeconds = 10;
constexpr int kPresetCount = 10;  // ultrafast .. placebo
constexpr auto kTcpLimit = std::chrono::seconds(3);

const char* const kPresetNames[kPresetCount] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                                "medium",    "slow",      "slower",   "veryslow", "placebo"};

int Positive(int value, int fallback) { return value > 0 ? value : fallback; }

// x264 needs even sizes for 4:2:0: the last odd row or column is left out.
int Even(int size) { return size & ~1; }

int Bitrate(const VideoSettings& s) {
  return Positive(s.encode.bitrate, Positive(s.fallbackBitrateKbps, kDefaultBitrateKbps));
}

bool Scaled(const PipraEncodeConfig& c) { return Even(c.width) > 0 && Even(c.height) > 0; }

// True when the two differ in nothing the running encoder cannot take on the fly.
bool SameButBitrate(VideoSettings a, VideoSettings b) {
  a.encode.bitrate = b.encode.bitrate = 0;
  a.fallbackBitrateKbps = b.fallbackBitrateKbps = 0;
  return a.display == b.display && a.window == b.window && a.x == b.x && a.y == b.y && a.width == b.width &&
         a.height == b.height && std::memcmp(&a.encode, &b.encode, sizeof a.encode) == 0 && a.tcp == b.tcp &&
         a.host == b.host && a.port == b.port && a.payloadType == b.payloadType;
}

void ConfigureCapture(GstElement* src, const VideoSettings& s) {
  if (!s.display.empty()) g_object_set(src, "display-name", s.display.c_str(), nullptr);
  // Damage tracking would send only changed regions' frames at a varying rate; a steady rate suits the encoder.
  g_object_set(src, "use-damage", FALSE, "show-pointer", TRUE, nullptr);
  if (s.window) {
    g_object_set(src, "xid", static_cast<guint64>(s.window), nullptr);
  } else if (Even(s.width) > 0 && Even(s.height) > 0) {
    g_object_set(src, "startx", guint(s.x), "starty", guint(s.y), "endx", guint(s.x + Even(s.width) - 1), "endy",
                 guint(s.y + Even(s.height) - 1), nullptr);
  }
}

void ConfigureEncoder(GstElement* encoder, const VideoSettings& s) {
  const PipraEncodeConfig& c = s.encode;
  const int framerate = Positive(c.framerate, kDefaultFramerate);
  gst_util_set_object_arg(G_OBJECT(encoder), "tune", "zerolatency");
  gst_util_set_object_arg(G_OBJECT(encoder), "speed-preset",
                          kPresetNames[c.preset >= 0 && c.preset < kPresetCount ? c.preset : 1]);
  g_object_set(encoder, "bitrate", guint(Bitrate(s)), "key-int-max",
               guint(framerate * Positive(c.gop, kDefaultGopSeconds)), nullptr);
  if (c.qmin > 0) g_object_set(encoder, "qp-min", guint(c.qmin), nullptr);
  if (c.qmax > 0) g_object_set(encoder, "qp-max", guint(c.qmax), nullptr);
}

// A window can take an odd size at any time (at the start or when resized): the crop follows every new size, so
// the encoder always gets an even one.
GstPadProbeReturn CropToEven(GstPad* pad, GstPadProbeInfo* info, gpointer) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  int width = 0, height = 0;
  const GstStructure* format = gst_caps_get_structure(caps, 0);
  if (gst_structure_get_int(format, "width", &width) && gst_structure_get_int(format, "height", &height)) {
    GstElement* crop = gst_pad_get_parent_element(pad);
    g_object_set(crop, "right", width & 1, "bottom", height & 1, nullptr);
    gst_object_unref(crop);
  }
  return GST_PAD_PROBE_OK;
}

// RTP packets over UDP, or over a TCP connection of ours behind RFC 4571 length prefixes. Null with `error` set.
GstElement* AddSender(GstElement* pipeline, const VideoSettings& s, std::string& missing, std::string& error) {
  if (!s.tcp) {
    GstElement* sink = AddElement(pipeline, "udpsink", missing);
    if (sink) g_object_set(sink, "host", s.host.c_str(), "port", gint(s.port), "sync", FALSE, "async", FALSE, nullptr);
    return sink;
  }
  GstElement* framer = AddElement(pipeline, "rtpstreampay", missing);
  GstElement* sink = AddElement(pipeline, "giostreamsink", missing);
  if (!framer || !sink) return nullptr;
  GSocketConnection* connection = ConnectTcp(s.host, s.port, kTcpLimit, error);
  if (!connection) return nullptr;
  g_object_set(sink, "stream", g_io_stream_get_output_stream(G_IO_STREAM(connection)), "sync", FALSE, "async", FALSE,
               nullptr);
  // The connection closes its streams when it goes: the pipeline keeps it until the pipeline itself goes.
  g_object_set_data_full(G_OBJECT(pipeline), "video-connection", connection, g_object_unref);
  return gst_element_link(framer, sink) ? framer : nullptr;
}

GstElement* Build(const VideoSettings& s, std::string& error) {
  GstElement* pipeline = gst_pipeline_new("pipra-video");
  std::string missing;
  GstElement* src = AddElement(pipeline, "ximagesrc", missing);
  GstElement* rate = AddElement(pipeline, "capsfilter", missing);
  GstElement* valve = AddElement(pipeline, "valve", missing, "valve");
  // A slow encoder drops old frames here rather than falling behind the screen.
  GstElement* queue = AddElement(pipeline, "queue", missing);
  GstElement* crop = AddElement(pipeline, "videocrop", missing);
  GstElement* convert = AddElement(pipeline, "videoconvert", missing);
  GstElement* scale = AddElement(pipeline, "videoscale", missing);
  GstElement* format = AddElement(pipeline, "capsfilter", missing);
  GstElement* encoder = AddElement(pipeline, "x264enc", missing, "encoder");
  GstElement* payloader = AddElement(pipeline, "rtph264pay", missing);
  GstElement* sender = AddSender(pipeline, s, missing, error);
  if (!missing.empty()) error = "GStreamer element " + missing + " is not installed";
  if (!sender) {
    if (error.empty()) error = "the video sender does not link";
    gst_object_unref(pipeline);
    return nullptr;
  }
  ConfigureCapture(src, s);
  SetCaps(rate, "video/x-raw,framerate=" + std::to_string(Positive(s.encode.framerate, kDefaultFramerate)) + "/1");
  g_object_set(queue, "leaky", 2 /* downstream: drop the oldest */, "max-size-buffers", 2u, "max-size-bytes", 0u,
               "max-size-time", guint64(0), nullptr);
  GstPad* cropInput = gst_element_get_static_pad(crop, "sink");
  gst_pad_add_probe(cropInput, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, CropToEven, nullptr, nullptr);
  gst_object_unref(cropInput);
  // The 4:2:0 profiles every receiver decodes; a configured size is met with black borders that keep the picture's
  // proportions.
  std::string formatCaps = "video/x-raw,format=I420";
  if (Scaled(s.encode)) {
    formatCaps += ",width=" + std::to_string(Even(s.encode.width)) + ",height=" + std::to_string(Even(s.encode.height)) +
                  ",pixel-aspect-ratio=1/1";
  }
  SetCaps(format, formatCaps);
  ConfigureEncoder(encoder, s);
  // Parameter sets with every key frame, so a receiver that joins late or lost packets can decode again.
  g_object_set(payloader, "pt", s.payloadType, "config-interval", -1, nullptr);
  if (!gst_element_link_many(src, rate, valve, queue, crop, convert, scale, format, encoder, payloader, sender,
                             nullptr)) {
    error = "the video elements do not link";
    gst_object_unref(pipeline);
    return nullptr;
  }
  return pipeline;
}

}  // namespace

bool VideoPipeline::Start(const VideoSettings& settings, std::string& error) {
  if (Running()) return true;
  {
    std::lock_guard lock(mutex_);
    settings_ = settings;
  }
  return stream_.Start([&settings](std::string& e) { return Build(settings, e); }, error);
}

bool VideoPipeline::Change(const VideoSettings& settings, std::string& error) {
  VideoSettings running;
  {
    std::lock_guard lock(mutex_);
    running = settings_;
    settings_ = settings;
  }
  if (SameButBitrate(running, settings)) {
    if (Bitrate(running) == Bitrate(settings)) return true;
    // x264enc takes a new bitrate while playing, from its next frame on.
    stream_.Change([&settings](GstElement* pipeline) {
      GstElement* encoder = gst_bin_get_by_name(GST_BIN(pipeline), "encoder");
      g_object_set(encoder, "bitrate", guint(Bitrate(settings)), nullptr);
      gst_object_unref(encoder);
    });
    return true;
  }
  return stream_.Restart([&settings](std::string& e) { return Build(settings, e); }, error);
}

}  // namespace pipra
