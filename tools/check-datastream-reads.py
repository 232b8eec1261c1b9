#!/usr/bin/env python3
"""Fails when a QDataStream reads a whole container with ">>" outside the guarded readers.

The toolkit's container readers (QStringList, QList, QVector, QMap, QHash and their kin, and
QVariant, which may hold one) reserve room for the count the bytes announce before reading an
item: a few bytes from a record column, a file, a cloud row or a peer make them throw. Lists
from outside are read with the readers of src/common/datastreamlists.h instead.

The check reads the C++ sources (no build needed): for every "stream >> target" and
"operator>>(stream, target)" whose stream is a QDataStream of the file, it looks up how the
target is declared (in the file and the project headers it includes) and fails when the type
is a container, or when it cannot tell the type (declare the variable in the file, or read it
with a guarded reader).

Usage: tools/check-datastream-reads.py [ROOT...]   (default: src of this repository)
Exits 1 and prints file:line for each read found.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
# The guarded readers themselves read item by item.
GUARDED = {os.path.join("src", "common", "datastreamlists.cpp"), os.path.join("src", "common", "datastreamlists.h")}
CONTAINERS = {
    "QStringList", "QList", "QVector", "QMap", "QHash", "QMultiMap", "QMultiHash", "QSet",
    "QLinkedList", "QQueue", "QStack", "QByteArrayList", "QVariantList", "QVariantMap",
    "QVariantHash", "QVariant", "QPolygon", "QPolygonF", "QItemSelection",
}
KEYWORDS = {
    "return", "else", "case", "throw", "delete", "new", "co_return", "sizeof", "typename",
    "goto", "using", "namespace", "struct", "class", "enum", "const", "static", "volatile",
    "mutable", "constexpr", "inline", "virtual", "explicit", "operator", "template", "public",
    "private", "protected", "if", "while", "for", "switch", "do",
}
IDENT = re.compile(r"[A-Za-z_]\w*")


def strip_code(text):
    """Comments and string and character literals blanked, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * max(0, j - i - 2) + (c if j - i >= 2 else ""))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def type_before(code, pos):
    """The type name written just before position pos (a declaration "Type<...> &name"), or None."""
    i = pos - 1
    while i >= 0 and code[i] in " \t\n&*":
        i -= 1
    if i < 0:
        return None
    if code[i] == ">":
        depth = 0
        while i >= 0:
            if code[i] == ">":
                depth += 1
            elif code[i] == "<":
                depth -= 1
                if depth == 0:
                    break
            elif code[i] in ";{}()":
                return None
            i -= 1
        i -= 1
        while i >= 0 and code[i] in " \t\n":
            i -= 1
    end = i + 1
    while i >= 0 and (code[i].isalnum() or code[i] in "_:"):
        i -= 1
    name = code[i + 1:end]
    if not name or not (name[0].isalpha() or name[0] in "_:"):
        return None
    base = name.split("::")[-1]
    if base in KEYWORDS or not base:
        return None
    return base


def declared_types(code, name):
    """Every type that code declares name with; "auto" with its initialiser's container."""
    types = set()
    for m in re.finditer(r"(?<![\w.>])" + re.escape(name) + r"\b(?=\s*[;,=\[\)\{\(:])", code):
        t = type_before(code, m.start())
        if t is None:
            continue
        if t == "auto":
            init = code[m.end():code.find(";", m.end())]
            hit = next((w for w in IDENT.findall(init) if w in CONTAINERS), None)
            types.add(hit or "auto")
        else:
            types.add(t)
    return types


def aliases(codes):
    """using X = Container<...>; and typedef Container<...> X; of the whole tree."""
    found = {}
    for code in codes:
        for m in re.finditer(r"\busing\s+(\w+)\s*=\s*([^;]+);", code):
            found[m.group(1)] = m.group(2)
        for m in re.finditer(r"\btypedef\s+([^;]+?)\s+(\w+)\s*;", code):
            found[m.group(2)] = m.group(1)
    return found


def is_container(type_name, alias_map, seen=()):
    if type_name in CONTAINERS:
        return True
    if type_name in alias_map and type_name not in seen:
        words = IDENT.findall(alias_map[type_name])
        return any(is_container(w, alias_map, seen + (type_name,)) for w in words[:1] + words)
    return False


def target_name(expr):
    """The variable a ">>" target expression names (its last member), or None."""
    expr = expr.strip()
    expr = re.sub(r"^\(+|\)+$", "", expr).strip()
    expr = re.sub(r"\[[^\]]*\]$", "", expr)
    while expr.startswith(("*", "&")):
        expr = expr[1:].strip()
    m = re.search(r"(\w+)\s*$", expr)
    return m.group(1) if m else None


def includes(path, code_raw, tree_headers):
    out = []
    for inc in re.findall(r'#\s*include\s*"([^"]+)"', code_raw):
        base = os.path.basename(inc)
        out.extend(tree_headers.get(base, []))
    return out


def scan(roots):
    files = []
    for root in roots:
        for d, _, names in os.walk(root):
            for f in names:
                if f.endswith((".cpp", ".h", ".hpp", ".cc")):
                    files.append(os.path.join(d, f))
    raw = {}
    code = {}
    for f in files:
        with open(f, encoding="utf-8", errors="replace") as fh:
            raw[f] = fh.read()
        code[f] = strip_code(raw[f])
    headers = {}
    for f in files:
        if f.endswith((".h", ".hpp")):
            headers.setdefault(os.path.basename(f), []).append(f)
    alias_map = aliases(code.values())
    problems = []
    for f in sorted(files):
        rel = os.path.relpath(f, REPO)
        if rel in GUARDED:
            continue
        c = code[f]
        if ">>" not in c:
            continue
        # Streams of the file and of the project headers it includes (members, parameters).
        scope = c + "\n" + "\n".join(code[h] for h in includes(f, raw[f], headers))
        streams = set(re.findall(r"\bQDataStream\b\s*[&*]*\s*(\w+)\s*[\(\{;,=\)]", scope))
        if not streams:
            continue

        def check(target, at):
            name = target_name(target)
            line = c.count("\n", 0, at) + 1
            if name is None:
                problems.append("%s:%d: cannot tell what \"%s\" is" % (rel, line, target.strip()))
                return
            types = declared_types(scope, name)
            bad = sorted(t for t in types if is_container(t, alias_map))
            if bad:
                problems.append("%s:%d: %s (%s) read with >>: use DataStreamLists" % (rel, line, name, bad[0]))
            elif not types or "auto" in types:
                problems.append("%s:%d: cannot tell the type of \"%s\" read with >>" % (rel, line, name))

        # Chains: stream >> a >> b;
        for m in re.finditer(r"(?<![\w.>])(\*?\s*(\w+))\s*>>(?!=)", c):
            if m.group(2) not in streams:
                continue
            end = c.find(";", m.end())
            chain = c[m.end():end if end >= 0 else len(c)]
            # A comparison or a call after the chain ends it.
            for part in re.split(r">>(?!=)", chain):
                check(re.split(r"[,)]\s*$|\?|:", part)[0], m.start(2))
        # Explicit calls: operator>>(stream, target)
        for m in re.finditer(r"\boperator\s*>>\s*\(\s*\*?\s*(\w+)\s*,\s*([^)]+)\)", c):
            if m.group(1) in streams:
                check(m.group(2), m.start())
    return problems


def main(argv):
    roots = argv[1:] or [os.path.join(REPO, "src")]
    problems = scan(roots)
    for p in problems:
        print(p)
    if problems:
        print("check-datastream-reads: %d read(s) of whole containers from a QDataStream; read lists from "
              "outside with src/common/datastreamlists.h" % len(problems))
        return 1
    print("check-datastream-reads: no container read with >> outside the guarded readers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
