#pragma once
// The keys of the two cipher kinds, the same on both ends of a tunnel; set once at start.
#include <string>

namespace socks {

struct CipherSettings {
  std::string TableKey;
  std::string NextCipherKey = "PNEKOYLSQFRMDWTGUZHBIAVJCXELOQSN";
};
void SetCipherSettings(CipherSettings settings);
const CipherSettings& GetCipherSettings();

}  // namespace socks
