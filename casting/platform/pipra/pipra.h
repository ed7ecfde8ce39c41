// The media pipeline's interface as the casting host uses it: records, notifications, the pipeline object with its
// fixed slot order, and the three exports of libPipra.so.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#if defined(PIPRA_BUILD)
#define PIPRA_API __attribute__((visibility("default")))
#else
#define PIPRA_API
#endif

enum OvraTranType : int { OvraTranUdpFt = 0, OvraTranVideoTcp = 1 };

struct PipraEncodeConfig {
  int32_t framerate;   // fps
  int32_t width;
  int32_t height;
  int32_t preset;      // encode scene preset index
  int32_t qp;
  int32_t bitrate;     // kbps
  int32_t gop;         // seconds
  int32_t mirrorMode;
  int32_t qmin;        // 0 = not set
  int32_t qmax;        // 0 = not set
};
static_assert(sizeof(PipraEncodeConfig) == 40);

// One window as the SDK hands it to the addon, which reads it by offset.
struct PipraWindowRecord {
  int32_t windowId;
  char title[128];        // NUL-terminated, cut to fit
  uint8_t icon[307200];   // PNG data
  int32_t iconSize;       // bytes of icon used
  uint8_t reserved[4];
};
static_assert(sizeof(PipraWindowRecord) == 307340);
static_assert(offsetof(PipraWindowRecord, title) == 4 && offsetof(PipraWindowRecord, icon) == 132 &&
              offsetof(PipraWindowRecord, iconSize) == 307332);

constexpr int kPipraMaxWindows = 50;        // records the SDK reserves for getWindowList
constexpr int kPipraMicphoneNameSize = 128;  // the buffer micphoneName writes into, NUL included

// Implemented by the host; called on the pipeline's thread. No destructor slot: the pipeline never deletes it.
class PipraNotify {
 public:
  virtual void onPipelineError(int* code) = 0;
  // `list` is the address of `*count` contiguous PipraWindowRecord, valid during the call.
  virtual void onWindowList(intptr_t list, int* count) = 0;
  virtual void onTargetWindowLost() = 0;

 protected:
  ~PipraNotify() = default;
};

// Slots in declaration order; the unused ones keep the numbering of the others.
class PipraIntf {
 public:
  virtual ~PipraIntf() = default;
  virtual int initialize() = 0;
  virtual int screenCount() = 0;
  virtual int setScreen(int id) = 0;                 // -1: the whole virtual desktop
  virtual int requestWindowList() = 0;               // the list arrives through onWindowList
  // `records` is the address of an array of kPipraMaxWindows PipraWindowRecord pointers (null: count only).
  virtual int getWindowList(intptr_t records) = 0;   // number of windows
  virtual int selectWindow(int id) = 0;              // 0: selected
  virtual int micphoneCount() = 0;
  virtual int micphoneName(int index, char* name) = 0;  // `name` holds kPipraMicphoneNameSize bytes
  virtual int selectMicphone(int id) = 0;
  virtual int setEncodeConfig(const PipraEncodeConfig* config) = 0;
  virtual int unusedSlot11() = 0;
  virtual int startTcpMedia(const char* ip, uint16_t videoPort, uint16_t audioPort, uint16_t mousePort) = 0;
  virtual int unusedSlot13() = 0;
  virtual int startUdpMedia(const char* ip, uint16_t videoPort, uint16_t audioPort, uint16_t mousePort,
                            int videoBitrateKbps, int videoFt, int audioFt) = 0;
  virtual int unusedSlot15() = 0;
  virtual int startCapture() = 0;
  virtual int stopCapture() = 0;
  virtual int handleReceiverRequest() = 0;
  virtual int isCapturing() = 0;
  virtual int unusedSlot20() = 0;
  virtual int applyDisplayChange(const PipraEncodeConfig* config) = 0;
  virtual int setNotify(PipraNotify* notify) = 0;
  virtual int setTransport(int videoTcp) = 0;        // 0: switched
  virtual int changeEncodeConfig(const PipraEncodeConfig* config) = 0;
  virtual int pauseMedia() = 0;
  virtual int resumeMedia() = 0;
  virtual bool isVirtualScreen() = 0;
  virtual int targetWindow() = 0;                    // -1: none
  virtual int setMaxEncodeResolution(int width, int height) = 0;
  virtual int captureWidth() = 0;
  virtual int captureHeight() = 0;
  // The video channel's RTP payload type as the call negotiated it: 96, or 123 for the second codec. Taken by
  // the next start; -1 outside the dynamic range 96-127.
  virtual int setVideoPayloadType(int payloadType) = 0;
  // Why the last start failed or the last run stopped, NUL-terminated and cut to `size` bytes; the whole text's
  // length, 0 when nothing failed.
  virtual int lastError(char* text, int size) = 0;
};

// The code onPipelineError carries when the video run has stopped for good.
constexpr int kPipraRunFailed = -20;

using PipraTraceFun = void (*)(unsigned level, const char* fmt, va_list args);

extern "C" {
PIPRA_API PipraIntf* createPipra(OvraTranType tranType, const char* logDirectory, const char* encoderExtConfig);
PIPRA_API void set_pipra_tracefun(PipraTraceFun fun);
PIPRA_API void pipra_trace(unsigned level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
}
