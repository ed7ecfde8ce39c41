#pragma once
// The connection a stream parser reads its input from: the fuzz input after its first byte, served
// in reads of at most `maxRead` bytes so that the parser meets short reads at every boundary.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pkg/util/test_support.h"

inline util::testing::MemConn InputConn(const uint8_t* data, size_t size, size_t maxRead) {
  util::testing::MemConn conn(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  conn.maxRead = maxRead;
  return conn;
}
