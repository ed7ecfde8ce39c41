#!/bin/sh
# Installs the SDK into a fresh prefix named with a "..", builds a C99 program against it with pkg-config alone and
# runs it, and runs the installed ovra-send; then moves the tree and does both again from there, finding it with
# pkg-config --define-prefix. pkg-config must print clean absolute paths both times.
# Arguments: the build tree, the C program, and in a checked build the sanitizer option and the source of the
# sanitizer settings for programs that run the media pipeline.
set -eu
build=$1
program=$2
sanitizer=${3:-}
sanitizer_hooks=${4:-}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}
mkdir "$root/app"
extra_objects=
if [ -n "$sanitizer" ]; then
  c++ -c -o "$root/app/hooks.o" "$sanitizer_hooks"
  extra_objects="$root/app/hooks.o"
fi

# Builds and runs the program against the tree at $1, asking pkg-config with the options $2.
build_and_run() {
  prefix=$1
  options=$2
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  # shellcheck disable=SC2086 # the options are a list of words
  flags=$(pkg-config $options --cflags --libs ovra-sender)
  # shellcheck disable=SC2086
  libdir=$(pkg-config $options --variable=libdir ovra-sender)
  case " $flags " in
    *..*) fail "pkg-config prints a path with \"..\": $flags" ;;
  esac
  for flag in "-I$prefix/include" "-L$prefix/lib"; do
    case " $flags " in
      *" $flag "*) ;;
      *) fail "pkg-config does not print $flag: $flags" ;;
    esac
  done
  [ "$libdir" = "$prefix/lib" ] || fail "libdir is $libdir, not $prefix/lib"
  rm -rf "$root/app/logs" "$root/app/sender"
  # shellcheck disable=SC2086 # pkg-config's answer and the optional words are lists of words
  cc -std=c99 -pedantic-errors -Wall -Wextra -Werror $sanitizer -o "$root/app/sender" "$program" $extra_objects \
    $flags -Wl,-rpath,"$libdir"
  # The sender looks for its log template beside the program.
  cp "$prefix/share/ovra-sender/log.properties" "$root/app/"
  "$root/app/sender" "$root/app/logs" >"$root/app/output" || { cat "$root/app/output"; fail "the program failed"; }
  # shellcheck disable=SC2086
  version=$(pkg-config $options --modversion ovra-sender)
  grep -qx "version $version" "$root/app/output" || fail "the header's version is not pkg-config's $version"
  grep -qx "sender ready" "$root/app/output" || fail "the program did not finish"
  # The command-line sender finds the libraries by itself, and the log template under share/ (none in bin).
  "$prefix/bin/ovra-send" --help | grep -q "^Usage:" || fail "ovra-send --help from $prefix"
  test ! -e "$prefix/bin/log.properties" || fail "a data file in bin"
  rm -rf "$root/config"
  XDG_CONFIG_HOME="$root/config" "$prefix/bin/ovra-send" discover --seconds 1 >/dev/null 2>"$root/app/errors" || true
  test -f "$root/config/NexoClient/log.properties" || { cat "$root/app/errors"; fail "ovra-send found no log template"; }
}

mkdir "$root/elsewhere"
cmake --install "$build" --component ovra_sdk --prefix "$root/elsewhere/../prefix" >/dev/null
build_and_run "$root/prefix" ""

mv "$root/prefix" "$root/moved"
build_and_run "$root/moved" --define-prefix
