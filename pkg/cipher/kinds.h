#pragma once

namespace cipher {
// Registers every cipher kind of the build; programs call it once at start.
void RegisterCiphers();
}  // namespace cipher
