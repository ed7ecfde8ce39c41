// The window icons the addon writes for the script, and their cleanup.
#pragma once

#include <string>
#include <vector>

#include "casting/platform/pipra/pipra.h"

namespace addon {

// One file per window: `folder` followed directly by the decimal window id and ".png" (the folder text is
// used as given, so it normally ends with a '/'), holding the icon's bytes; an empty file for a window
// without an icon.
void WriteIconFiles(const std::string& folder, const std::vector<PipraWindowRecord>& windows);

// Deletes the regular files matching `pattern`: a folder and a file name pattern with wildcards ("*", "?",
// "[...]") in the name part only, such as "/tmp/icons/*.png". Prints the first name found. Returns 0 when at
// least one file matched, else -1.
int DeleteIconFiles(const std::string& pattern);

}  // namespace addon
