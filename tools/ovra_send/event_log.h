// One line per event on standard output, each with its UTC time stamp; safe from the library's threads.
#pragma once

#include <string>

namespace ovra_send {

void PrintEvent(const std::string& text);

}  // namespace ovra_send
