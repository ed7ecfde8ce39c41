#include "casting/reverse/reverse_trace.h"

#include <gtest/gtest.h>

namespace {

// The prefix is worked out while compiling.
static_assert(ReverseTraceFunctionSpan("void Ns::Cls::run(int)").offset == 9);
static_assert(ReverseTraceFunctionSpan("void Ns::Cls::run(int)").length == 8);
static_assert(std::string_view(ReverseTraceBaseName("casting/reverse/x.cpp")) == "x.cpp");

TEST(ReverseTraceFunction, KeepsClassAndFunctionOfThePrettyName) {
  struct Case {
    const char* pretty;
    const char* name;
  };
  const Case cases[] = {
      {"bool OvraReverseChannel::open()", "OvraReverseChannel::open"},
      {"void Control::MouseInjector::injectPointerEvent(const Control::MouseEvent&)",
       "MouseInjector::injectPointerEvent"},
      {"std::optional<Control::ReverseEventMsg> Control::DecodeReverseEvent(const Json::Value&)",
       "Control::DecodeReverseEvent"},
      {"std::map<int, std::basic_string<char> > Ns::Cls::get(int) const", "Cls::get"},
      {"void {anonymous}::LogFromLibevent(int, const char*)", "{anonymous}::LogFromLibevent"},
      {"int main()", "main"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReverseTraceFunction(c.pretty), c.name) << c.pretty;
}

}  // namespace
