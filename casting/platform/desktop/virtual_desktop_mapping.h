// Maps a normalised 0..65535 coordinate onto the pixels of one virtual-desktop axis.
#pragma once

namespace platform {

// The inverse of the injector's (pixel x 65535 / (extent - 1)): 0 is the first pixel, 65535 the last, and
// rounding to the nearest pixel undoes the injector's truncation. Out-of-range input is clamped.
int NormalisedToPixel(int normalised, int extent);

}  // namespace platform
