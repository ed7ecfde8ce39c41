#pragma once
// The keys of the two cipher kinds, the same on both ends of a tunnel; the proxy and the gateway
// are given them through their configs.
#include <string>

#include "pkg/cipher/simple/simple.h"

namespace socks {

struct CipherSettings {
  std::string TableKey = simple::kDefaultTableKey;
  std::string NextCipherKey = "PNEKOYLSQFRMDWTGUZHBIAVJCXELOQSN";
};

// The settings for the keys as given on the command line: an empty table key stands for the
// default table.
CipherSettings MakeCipherSettings(std::string tableKey, std::string nextCipherKey);

}  // namespace socks
