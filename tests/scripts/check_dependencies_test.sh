#!/bin/sh
# scripts/check_dependencies.sh on small source trees: one that keeps its declarations passes;
# an include of an undeclared folder and a declared cycle each fail, naming the fault.
set -eu
check=${1:?usage: check_dependencies_test.sh path/to/check_dependencies.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

folder() {  # folder <tree> <name> <declared deps...>
  tree=$1 name=$2
  shift 2
  mkdir -p "$work/$tree/$name"
  deps=""
  for dep in "$@"; do deps="$deps wisp_$dep"; done
  printf 'wisp_library(%s DEPS fmt::fmt%s)\n' "$name" "$deps" > "$work/$tree/$name/CMakeLists.txt"
}

source_file() {  # source_file <tree> <folder/file> <included headers...>
  tree=$1 file=$2
  shift 2
  : > "$work/$tree/$file"
  for header in "$@"; do printf '#include "%s"\n' "$header" >> "$work/$tree/$file"; done
}

expect_failure() {  # expect_failure <tree> <text the report must hold>
  if "$check" "$work/$1" > "$work/out" 2>&1; then
    echo "FAIL: $1 passed the check"; cat "$work/out"; exit 1
  fi
  if ! grep -qF "$2" "$work/out"; then
    echo "FAIL: $1 did not report: $2"; cat "$work/out"; exit 1
  fi
}

# Declared and used one way; includes of the folder itself and of libraries are fine.
folder good base
folder good log base
folder good app log base
source_file good base/text.h "base/other.h" "fmt/format.h"
source_file good log/log.cpp "log/log.h" "base/text.h"
source_file good app/main.cpp "log/log.h" "base/text.h"
"$check" "$work/good" > "$work/out" || { echo "FAIL: the good tree was refused"; cat "$work/out"; exit 1; }

# The log uses the app's header without declaring it.
folder undeclared base
folder undeclared log base
folder undeclared app log
source_file undeclared log/log.cpp "app/app.h"
expect_failure undeclared "undeclared/log/log.cpp includes app/, which"

# A header included with spaces after the hash counts too.
folder spaced base
folder spaced log
printf '#  include "base/text.h"\n' > "$work/spaced/log/log.h"
expect_failure spaced "spaced/log/log.h includes base/"

# Each declaration honoured by its includes, but the declarations go round.
folder cycle base
folder cycle keystore base log
folder cycle log base keystore
expect_failure cycle "dependency cycle: keystore -> log -> keystore"

# A comment that names a library declares nothing.
folder commented base
folder commented log
printf '# links wisp_base later\nwisp_library(log)\n' > "$work/commented/log/CMakeLists.txt"
source_file commented log/log.cpp "base/text.h"
expect_failure commented "commented/log/log.cpp includes base/"

echo "check_dependencies.sh: every case reported as expected"
