#!/usr/bin/env bash
# tools/check-datastream-reads.py on planted sources: every form of a whole-container read from
# a QDataStream fails the check, reads of single values pass, and so does the program's tree.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
check="$src/tools/check-datastream-reads.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# planted NAME: a tree holding one file NAME.cpp with the code on stdin, and a header.
planted() {
  rm -rf "$work/tree"; mkdir -p "$work/tree"
  printf '#pragma once\n#include <QList>\nstruct Record\n{\n    QList<int> m_teeth;\n    QDataStream m_in;\n};\n' > "$work/tree/record.h"
  cat > "$work/tree/$1.cpp"
}

refused() {
  local name=$1
  planted "$name"
  out=$(python3 "$check" "$work/tree") && fail "$name passed the check: $out"
  grep -q "$name.cpp:" <<<"$out" || fail "$name: the failure does not name the file: $out"
}

refused string_list <<'EOF'
#include <QDataStream>
QStringList read(const QByteArray& bytes)
{
    QDataStream in(bytes);
    QStringList items;
    in >> items;
    return items;
}
EOF
refused map_through_reference <<'EOF'
void read(QDataStream& s, QMap<QString, int>* out)
{
    QMap<QString, int> m;
    s >> m;
    *out = m;
}
EOF
refused chained <<'EOF'
void read(QDataStream &in)
{
    quint32 version = 0;
    QVector<qint32> list;
    in >> version
       >> list;
}
EOF
refused member_in_header <<'EOF'
#include "record.h"
void read(QDataStream* in, Record& r)
{
    *in >> r.m_teeth;
}
EOF
refused member_stream <<'EOF'
#include "record.h"
void Record::read()
{
    QStringList names;
    m_in >> names;
}
EOF
refused alias <<'EOF'
using Teeth = QHash<int, int>;
void read(QDataStream& in)
{
    Teeth t;
    in >> t;
}
EOF
refused auto_variant <<'EOF'
void read(QDataStream& in)
{
    auto v = QVariantList();
    in >> v;
}
EOF
refused variant <<'EOF'
void read(QDataStream& in)
{
    QVariant v;
    in >> v;
}
EOF
refused explicit_operator <<'EOF'
void read(QDataStream& in)
{
    QList<QString> names;
    operator>>(in, names);
}
EOF
refused unknown_type <<'EOF'
void read(QDataStream& in, Elsewhere& e)
{
    in >> e.items;
}
EOF

planted single_values <<'EOF'
// A comment: in >> items; QStringList items;
#include <QDataStream>
void read(const QByteArray& bytes)
{
    QDataStream in(bytes);
    quint32 count = 0;
    QString name;
    QByteArray blob;
    in >> count >> name >> blob;
    QList<QList<uint>> plan;
    const int shifted = int(count) >> 3;
    const char* text = "in >> plan";
    (void)shifted;
    (void)text;
}
EOF
python3 "$check" "$work/tree" >/dev/null || fail "reads of single values were refused: $(python3 "$check" "$work/tree")"

python3 "$check" >/dev/null || fail "the program's tree fails the check: $(python3 "$check")"
echo "datastream check: all cases as expected"
