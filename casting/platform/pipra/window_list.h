// The windows that can be cast: mapped top-level windows with a title, as an X client without a window manager
// sees them.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "casting/platform/pipra/pipra.h"

namespace pipra {

struct TopLevelWindow {
  Window id = 0;
  std::string title;  // _NET_WM_NAME, else WM_NAME
};

// In stacking order, bottom first.
std::vector<TopLevelWindow> ReadWindowList(Display* display);
bool ReadWindowSize(Display* display, Window id, int& width, int& height);
void FillRecord(const TopLevelWindow& window, PipraWindowRecord& record);

// A window can vanish between listing it and reading it, or while it is captured; that error must not end the
// process (Xlib's default handler exits). Other errors still go to the handler installed before. The handler is
// the process's, for every connection: `display` names the server whose extension requests it knows.
void IgnoreVanishedWindowErrors(Display* display);

}  // namespace pipra
