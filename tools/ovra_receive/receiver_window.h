// The receiver's X11 window: full screen (or of a given size), black with the receiver's name and PIN while
// nothing plays, the video drawn into it by the player; its size, pointer and keys reported to the owner.
#pragma once

#include <glib.h>

#include <functional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace ovra_receive {

struct WindowEvents {
  std::function<void(int width, int height)> resized;
  // Pointer in window pixels: button 0 for a move, 1-3 pressed or released, 4/5 the wheel.
  std::function<void(int x, int y, int button, bool pressed)> pointer;
  std::function<void(char key)> key;
};

class ReceiverWindow {
 public:
  ReceiverWindow() = default;
  ~ReceiverWindow();
  ReceiverWindow(const ReceiverWindow&) = delete;
  ReceiverWindow& operator=(const ReceiverWindow&) = delete;

  // Opens the window on $DISPLAY: width x height, or the whole screen when they are 0. False with error() set.
  bool Open(int width, int height, const std::string& title, WindowEvents events);
  const std::string& error() const { return error_; }
  unsigned long id() const { return window_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool fullscreen() const { return fullscreen_; }

  void SetFullscreen(bool on);
  // Text drawn on black while no video plays (the lines), or over the picture's corner (a notice).
  void ShowLines(const std::vector<std::string>& lines);
  void ShowNotice(const std::string& notice);

 private:
  static gboolean OnEvents(gint fd, GIOCondition condition, gpointer self);
  static gboolean OnPoll(gpointer self);
  void HandleEvents();
  void Draw();

  Display* display_ = nullptr;
  unsigned long window_ = 0;
  void* gc_ = nullptr;
  guint watch_ = 0;
  guint poll_ = 0;
  int width_ = 0, height_ = 0;
  int windowedWidth_ = 0, windowedHeight_ = 0;
  bool fullscreen_ = false;
  std::vector<std::string> lines_;
  std::string notice_;
  WindowEvents events_;
  std::string error_;
};

}  // namespace ovra_receive
