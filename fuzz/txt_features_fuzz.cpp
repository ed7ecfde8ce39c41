// A receiver's DNS-SD TXT record as it arrives from the network.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "casting/discovery/txt_features.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT16_MAX) return 0;  // a TXT record's length is 16 bits
  std::vector<std::string> notes;
  ovra::ParseTxtFeatures(data, static_cast<uint16_t>(size), notes);
  return 0;
}
