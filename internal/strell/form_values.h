#pragma once
// Request parameters as the control endpoint reads them: name/value pairs in arrival order, so the
// first value of a repeated name wins.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace strell {

using FormValues = std::vector<std::pair<std::string, std::string>>;

// Appends the pairs of a URL-encoded text ("a=1&b=x+y"). A pair that does not decode (a bad
// "%" escape) or holds a ";" is skipped, as are empty pairs; a pair without "=" has an empty value.
void ParseQuery(std::string_view text, FormValues& out);

// The first value of `name`; "" when missing.
std::string FirstValue(const FormValues& values, std::string_view name);

}  // namespace strell
