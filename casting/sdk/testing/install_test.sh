#!/bin/sh
# Installs the SDK into a fresh prefix, builds a C99 program against it with pkg-config alone and runs it, and
# runs the installed ovra-send.
# Arguments: the build tree, the C program, and in a checked build the sanitizer option and the source of the
# sanitizer settings for programs that run the media pipeline.
set -eu
build=$1
program=$2
sanitizer=${3:-}
sanitizer_hooks=${4:-}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --component ovra_sdk --prefix "$root/prefix" >/dev/null
export PKG_CONFIG_PATH="$root/prefix/lib/pkgconfig"
mkdir "$root/app"
extra_objects=
if [ -n "$sanitizer" ]; then
  c++ -c -o "$root/app/hooks.o" "$sanitizer_hooks"
  extra_objects="$root/app/hooks.o"
fi
# shellcheck disable=SC2046,SC2086 # pkg-config's answer and the optional words are lists of words
cc -std=c99 -pedantic-errors -Wall -Wextra -Werror $sanitizer -o "$root/app/sender" "$program" $extra_objects \
  $(pkg-config --cflags --libs ovra-sender) -Wl,-rpath,"$(pkg-config --variable=libdir ovra-sender)"
# The sender looks for its log template beside the program.
cp "$root/prefix/share/ovra-sender/log.properties" "$root/app/"
"$root/app/sender" "$root/logs"
# The command-line sender is installed beside its log template and finds the libraries by itself.
"$root/prefix/bin/ovra-send" --help | grep -q "^Usage:"
test -f "$root/prefix/bin/log.properties"
