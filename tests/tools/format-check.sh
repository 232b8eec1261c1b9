#!/usr/bin/env bash
# tools/format.sh --check in throwaway repositories: it judges only the lines a change made,
# follows moved files, and passes when it has nothing to compare with.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

repo=$work/repo
mkdir -p "$repo/tools" "$repo/src"
cp "$src/.clang-format" "$repo/"
cp "$src/tools/format.sh" "$repo/tools/"
cd "$repo"
git init -q -b main
git config user.email t@example.test
git config user.name test
# An old file that is not formatted: nobody changes it, so it never fails the check.
printf 'int  old( int a ){return a;}\n' > src/old.cpp
printf 'int good(int a)\n{\n    return a;\n}\n' > src/good.cpp
git add -A && git commit -qm one

# Before the tree has been formatted as a whole the check does not run.
tools/format.sh --check | grep -q "not been formatted" || fail "check ran before the tree was formatted"
git rev-parse HEAD > .git-blame-ignore-revs
git add -A && git commit -qm "formatted"

git checkout -q -b topic
printf 'int good(int a)\n{\n    return a;\n}\nint added(int b)\n{\n    return b;\n}\n' > src/good.cpp
git commit -qam "formatted addition"
tools/format.sh --check >/dev/null || fail "a formatted change was refused"

git mv src/old.cpp src/moved.cpp
git commit -qm "move"
tools/format.sh --check >/dev/null || fail "a moved file failed on lines nobody changed"

printf 'int  bad( int c ){return c;}\n' >> src/good.cpp
git commit -qam "unformatted addition"
if out=$(tools/format.sh --check 2>&1); then fail "an unformatted change passed"; fi
grep -q "good.cpp" <<<"$out" || fail "the fix does not name the file: $out"
grep -q "moved.cpp" <<<"$out" && fail "a file nobody changed was judged: $out"

# Formatting the branch fixes its own lines and leaves the old file alone.
git reset -q --soft HEAD^
tools/format.sh
grep -q "int  old( int a )" src/moved.cpp || fail "apply touched a line nobody changed"
git commit -qam "formatted again"
tools/format.sh --check >/dev/null || fail "the check still fails after tools/format.sh"

# Main merged into the branch, then the branch into main: formatting touches only what is not
# committed, never the lines main brought in.
git checkout -q main
printf 'int  theirs( int d ){return d;}\n' > src/theirs.cpp
git add -A && git commit -qm "theirs, not formatted"
git checkout -q topic
git merge -q main -m "merge main"
git checkout -q main
git merge -q --no-ff topic -m "merge topic"
git checkout -q topic
printf 'int  mine( int e ){return e;}\n' > src/mine.cpp
tools/format.sh
grep -q "int  theirs( int d )" src/theirs.cpp || fail "apply formatted lines main brought in"
grep -q "int  mine(" src/mine.cpp && fail "apply left a new file unformatted"
rm src/mine.cpp

# A shallow clone of one commit has no base.
git clone -q --depth 1 "file://$repo" "$work/shallow" 2>/dev/null
cd "$work/shallow"
git checkout -q topic 2>/dev/null || true
out=$(tools/format.sh --check) || fail "the check failed without a base"
grep -q "no base" <<<"$out" || fail "no base was not said: $out"
echo "format check: ok"
