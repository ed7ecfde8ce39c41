#!/bin/sh
# Installs the SDK into a fresh prefix, builds a C99 program against it with pkg-config alone and runs it, and
# runs the installed ovra-send.
# Arguments: the build tree, the C program.
set -eu
build=$1
program=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --component ovra_sdk --prefix "$root/prefix" >/dev/null
export PKG_CONFIG_PATH="$root/prefix/lib/pkgconfig"
mkdir "$root/app"
# shellcheck disable=SC2046 # pkg-config's answer is a list of words
cc -std=c99 -pedantic-errors -Wall -Wextra -Werror -o "$root/app/sender" "$program" \
  $(pkg-config --cflags --libs ovra-sender) -Wl,-rpath,"$(pkg-config --variable=libdir ovra-sender)"
# The sender looks for its log template beside the program.
cp "$root/prefix/share/ovra-sender/log.properties" "$root/app/"
"$root/app/sender" "$root/logs"
# The command-line sender is installed beside its log template and finds the libraries by itself.
"$root/prefix/bin/ovra-send" --help | grep -q "^Usage:"
test -f "$root/prefix/bin/log.properties"
