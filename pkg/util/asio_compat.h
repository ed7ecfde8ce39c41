#pragma once
// Debian's Asio keeps as_tuple under experimental; later releases moved it. One name for both.
#if __has_include(<asio/as_tuple.hpp>)
#include <asio/as_tuple.hpp>
#else
#include <asio/experimental/as_tuple.hpp>
namespace asio {
using experimental::as_tuple;
}
#endif
