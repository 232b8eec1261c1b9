#!/usr/bin/env bash
# Formats the C++ lines that changed, with the project's .clang-format; lines nobody changed
# keep their layout.
#   tools/format.sh           formats, in the working tree, the lines changed since the base
#   tools/format.sh --check   fails when a line that the commits since the base added or changed
#                             is not formatted, and prints the fix as a diff (what CI runs)
#   tools/format.sh --all     formats every tracked C++ file (done once for the whole tree)
# The base is $CHROMALYNE_FORMAT_BASE when set, else where this branch left main (origin/main,
# then main), else the parent of HEAD. Without a base to compare with (a shallow clone, the first
# commit) the check says so and passes. Moved files count only for the lines changed in them.
# The check starts once the whole tree has been formatted: that commit is listed in
# .git-blame-ignore-revs (which also keeps it out of `git blame`).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=apply
case "${1:-}" in
  --check) mode=check ;;
  --all) mode=all ;;
  "") ;;
  *) echo "usage: tools/format.sh [--check|--all]" >&2; exit 2 ;;
esac
for tool in clang-format clang-format-diff; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (tools/install-deps.sh)" >&2; exit 1; }
done

if [ "$mode" = all ]; then
  git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format -i --style=file
  exit 0
fi
if [ "$mode" = check ] && [ ! -s .git-blame-ignore-revs ]; then
  echo "format: the tree has not been formatted as a whole yet (.git-blame-ignore-revs); nothing checked"
  exit 0
fi

base=${CHROMALYNE_FORMAT_BASE:-}
if [ -z "$base" ]; then
  for ref in origin/main main; do
    if git rev-parse -q --verify "$ref^{commit}" >/dev/null; then
      base=$(git merge-base "$ref" HEAD 2>/dev/null || true)
      [ -n "$base" ] && break
    fi
  done
  # On main itself (or a branch main already holds) nothing is committed apart from main: the
  # check judges the last commit; formatting touches only what is not committed yet.
  if [ -z "$base" ] || [ "$base" = "$(git rev-parse HEAD)" ]; then
    if [ "$mode" = check ]; then
      base=$(git rev-parse -q --verify 'HEAD^' 2>/dev/null || true)
    else
      base=$(git rev-parse HEAD)
    fi
  fi
fi
if [ -z "$base" ] || ! git cat-file -e "$base^{commit}" 2>/dev/null; then
  echo "format: no base revision to compare with; nothing checked"
  exit 0
fi

# The added and changed lines, renames followed; the check looks at the commits, apply also at
# what is not committed yet.
if [ "$mode" = check ]; then
  changes() { git diff -M -U0 --no-color "$base" HEAD -- '*.cpp' '*.h'; }
else
  changes() { git diff -M -U0 --no-color "$base" -- '*.cpp' '*.h'; }
fi

if [ "$mode" = apply ]; then
  changes | clang-format-diff -p1 -i -style=file
  # New files git does not know yet are new lines through and through.
  git ls-files -z --others --exclude-standard -- '*.cpp' '*.h' | xargs -0 -r clang-format -i --style=file
  exit 0
fi

fix=$(changes | clang-format-diff -p1 -style=file)
if [ -z "$fix" ]; then
  echo "format: the lines changed since $(git rev-parse --short "$base") are formatted"
  exit 0
fi
printf '%s\n' "$fix"
echo "format: the lines above, changed since $(git rev-parse --short "$base"), are not formatted; run tools/format.sh" >&2
exit 1
