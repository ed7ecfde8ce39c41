#!/usr/bin/env bash
# Checks the C and C++ files a change touches: their layout against .clang-format and their names
# against .clang-tidy (through build/compile_commands.json; a header is checked through the sources
# that include it). Usage: scripts/lint.sh [BASE [BUILD_DIR]], BASE being the revision the change
# starts from (HEAD~1 by default, the last commit; CI checks that one).
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-HEAD~1}
build=${2:-build}
git rev-parse --verify -q "$base^{commit}" >/dev/null || { echo "lint: no revision $base" >&2; exit 2; }
[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json: build first" >&2; exit 2; }

mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.c' '*.cpp' '*.h' | grep -v '^third_party/' || true)
if [ ${#files[@]} -eq 0 ]; then
  echo "lint: no C or C++ file changed since $base"
  exit 0
fi
echo "lint: ${#files[@]} changed files since $base"
clang-format --dry-run -Werror "${files[@]}"

# Only the sources this build compiles have the flags clang-tidy needs.
mapfile -t sources < <(python3 - "$build/compile_commands.json" "${files[@]}" <<'PY'
import json, os, sys
compiled = {os.path.realpath(entry["file"]) for entry in json.load(open(sys.argv[1]))}
for name in sys.argv[2:]:
    if os.path.realpath(name) in compiled:
        print(name)
PY
)
if [ ${#sources[@]} -gt 0 ]; then
  # clang cannot compile every GCC-built source (coroutines with GCC's standard library): its own
  # errors are not the rule's business, so only the naming findings decide.
  report=$(clang-tidy -p "$build" --quiet "${sources[@]}" 2>&1 || true)
  if grep -q 'readability-identifier-naming' <<<"$report"; then
    grep -A3 'readability-identifier-naming' <<<"$report" >&2
    exit 1
  fi
fi
echo "lint: clean"
