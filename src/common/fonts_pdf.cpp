// The text of emoji in PDFs written by Qt. The writer builds each embedded font's text map
// (ToUnicode) by looking its glyphs up in the Basic Multilingual Plane only, so an emoji, which
// lies above it, has no text and a search or a copy drops it. The emoji print font also maps
// every emoji from a private-use alias there: the writer then maps the glyph to the alias, and
// the text maps of that font are rewritten here with the real emoji, as an incremental update
// appended to the file.

#include "fonts.h"

#include <QDebug>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

namespace Fonts {
namespace {

struct ObjectRef
{
    int number = 0;
    int generation = 0;
};

struct Trailer
{
    int size = 0;
    QByteArray root, info, id; // the values as written, e.g. "2 0 R"
};

// Offsets of the objects in use, from the latest cross-reference section back.
struct CrossReference
{
    QMap<int, qint64> offsets;
    Trailer trailer;
    qint64 latest = -1;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

QByteArray line(const QByteArray& pdf, qint64* pos)
{
    qint64 end = pdf.indexOf('\n', int(*pos));
    if (end < 0)
        end = pdf.size();
    const QByteArray text = pdf.mid(int(*pos), int(end - *pos)).trimmed();
    *pos = end + 1;
    return text;
}

QByteArray value(const QByteArray& dict, const char* key, const char* pattern)
{
    const QRegularExpression re(
        QStringLiteral("/%1\\s*(%2)").arg(QLatin1String(key), QLatin1String(pattern)));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(dict));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// One cross-reference section (a table, as Qt writes it) and its trailer; follows /Prev.
bool readCrossReference(const QByteArray& pdf, qint64 at, CrossReference* xref, int depth = 0)
{
    if (depth > 32 || at < 0 || at >= pdf.size() || pdf.mid(int(at), 4) != "xref")
        return false;
    qint64 pos = at + 4;
    for (;;) {
        while (pos < pdf.size() && isSpace(pdf.at(int(pos))))
            ++pos;
        if (pos >= pdf.size())
            return false;
        if (pdf.mid(int(pos), 7) == "trailer")
            break;
        const QList<QByteArray> head = line(pdf, &pos).simplified().split(' ');
        bool okFirst = false, okCount = false;
        const int first = head.value(0).toInt(&okFirst);
        const int count = head.value(1).toInt(&okCount);
        if (head.size() != 2 || !okFirst || !okCount || first < 0 || count < 0
            || count > pdf.size() / 20)
            return false;
        for (int i = 0; i < count; ++i) {
            const QList<QByteArray> entry = line(pdf, &pos).simplified().split(' ');
            if (entry.size() != 3)
                return false;
            bool ok = false;
            const qint64 offset = entry.at(0).toLongLong(&ok);
            if (!ok)
                return false;
            if (entry.at(2) == "n" && !xref->offsets.contains(first + i))
                xref->offsets.insert(first + i, offset);
        }
    }
    const int open = pdf.indexOf("<<", int(pos));
    const int close = open < 0 ? -1 : pdf.indexOf(">>", open);
    if (close < 0)
        return false;
    const QByteArray dict = pdf.mid(open, close + 2 - open);
    if (depth == 0) {
        xref->trailer.size = value(dict, "Size", "\\d+").toInt();
        xref->trailer.root = value(dict, "Root", "\\d+\\s+\\d+\\s+R");
        xref->trailer.info = value(dict, "Info", "\\d+\\s+\\d+\\s+R");
        xref->trailer.id = value(dict, "ID", "\\[[^\\]]*\\]");
        if (xref->trailer.size <= 0 || xref->trailer.root.isEmpty())
            return false;
    }
    const QByteArray prev = value(dict, "Prev", "\\d+");
    return prev.isEmpty() || readCrossReference(pdf, prev.toLongLong(), xref, depth + 1);
}

// The text of an object up to its stream or its end, without the "n g obj" line.
QByteArray objectHead(const QByteArray& pdf, const CrossReference& xref, ObjectRef ref,
                      qint64* dataStart = nullptr)
{
    const qint64 at = xref.offsets.value(ref.number, -1);
    if (at < 0 || at >= pdf.size())
        return QByteArray();
    const QByteArray header =
        QByteArray::number(ref.number) + ' ' + QByteArray::number(ref.generation) + " obj";
    if (pdf.mid(int(at), header.size()) != header)
        return QByteArray();
    const int start = int(at) + header.size();
    const int end = pdf.indexOf("endobj", start);
    const int stream = pdf.indexOf("stream", start);
    const int cut = (stream >= 0 && (end < 0 || stream < end)) ? stream : end;
    if (cut < 0)
        return QByteArray();
    if (dataStart && cut == stream) {
        int data = stream + 6;
        if (pdf.mid(data, 2) == "\r\n")
            data += 2;
        else if (data < pdf.size() && pdf.at(data) == '\n')
            ++data;
        *dataStart = data;
    }
    return pdf.mid(start, cut - start);
}

// The bytes of an unfiltered stream object; empty when it is filtered or cannot be read.
QByteArray streamData(const QByteArray& pdf, const CrossReference& xref, ObjectRef ref)
{
    qint64 data = -1;
    const QByteArray dict = objectHead(pdf, xref, ref, &data);
    if (data < 0 || dict.contains("/Filter"))
        return QByteArray();
    const QRegularExpression lengthRe(QStringLiteral("/Length\\s+(\\d+)(?:\\s+(\\d+)\\s+R)?"));
    const QRegularExpressionMatch m = lengthRe.match(QString::fromLatin1(dict));
    if (!m.hasMatch())
        return QByteArray();
    qint64 length = m.captured(1).toLongLong();
    if (!m.captured(2).isEmpty()) {
        const ObjectRef lengthRef{int(length), m.captured(2).toInt()};
        bool ok = false;
        length = objectHead(pdf, xref, lengthRef).trimmed().toLongLong(&ok);
        if (!ok)
            return QByteArray();
    }
    if (length < 0 || data + length > pdf.size())
        return QByteArray();
    return pdf.mid(int(data), int(length));
}

QVector<ushort> units(const QByteArray& hex)
{
    QVector<ushort> out;
    if (hex.size() % 4 != 0)
        return out;
    for (int i = 0; i < hex.size(); i += 4)
        out << ushort(hex.mid(i, 4).toUInt(nullptr, 16));
    return out;
}

// The glyph-to-text map of a ToUnicode CMap (its bfchar and bfrange entries).
bool parseCMap(const QByteArray& cmap, QMap<int, QString>* map)
{
    QList<QByteArray> tokens;
    for (int i = 0; i < cmap.size();) {
        const char c = cmap.at(i);
        if (isSpace(c)) {
            ++i;
        } else if (c == '<') {
            const int end = cmap.indexOf('>', i);
            if (end < 0)
                return false;
            tokens << cmap.mid(i, end + 1 - i);
            i = end + 1;
        } else if (c == '[' || c == ']') {
            tokens << QByteArray(1, c);
            ++i;
        } else {
            int end = i;
            while (end < cmap.size() && !isSpace(cmap.at(end)) && cmap.at(end) != '<'
                   && cmap.at(end) != '[' && cmap.at(end) != ']')
                ++end;
            tokens << cmap.mid(i, end - i);
            i = end;
        }
    }
    auto isHex = [](const QByteArray& t) { return t.startsWith('<') && !t.startsWith("<<"); };
    auto hexOf = [](const QByteArray& t) { return t.mid(1, t.size() - 2).trimmed(); };
    auto text = [](const QVector<ushort>& u) {
        return QString(reinterpret_cast<const QChar*>(u.constData()), u.size());
    };
    for (int i = 0; i < tokens.size(); ++i) {
        if (tokens.at(i) == "beginbfchar") {
            for (++i; i + 1 < tokens.size() && tokens.at(i) != "endbfchar"; i += 2) {
                if (!isHex(tokens.at(i)) || !isHex(tokens.at(i + 1)))
                    return false;
                const QVector<ushort> dst = units(hexOf(tokens.at(i + 1)));
                if (!dst.isEmpty())
                    map->insert(int(hexOf(tokens.at(i)).toUInt(nullptr, 16)), text(dst));
            }
        } else if (tokens.at(i) == "beginbfrange") {
            for (++i; i + 2 < tokens.size() && tokens.at(i) != "endbfrange";) {
                if (!isHex(tokens.at(i)) || !isHex(tokens.at(i + 1)))
                    return false;
                const int lo = int(hexOf(tokens.at(i)).toUInt(nullptr, 16));
                const int hi = int(hexOf(tokens.at(i + 1)).toUInt(nullptr, 16));
                if (hi < lo || hi - lo > 0xFFFF)
                    return false;
                i += 2;
                if (tokens.at(i) == "[") {
                    int cid = lo;
                    for (++i; i < tokens.size() && tokens.at(i) != "]"; ++i, ++cid) {
                        const QVector<ushort> dst = units(hexOf(tokens.at(i)));
                        if (!dst.isEmpty())
                            map->insert(cid, text(dst));
                    }
                    ++i;
                } else if (isHex(tokens.at(i))) {
                    QVector<ushort> dst = units(hexOf(tokens.at(i)));
                    for (int cid = lo; cid <= hi && !dst.isEmpty(); ++cid) {
                        map->insert(cid, text(dst));
                        ++dst.last();
                    }
                    ++i;
                } else {
                    return false;
                }
            }
        }
    }
    return true;
}

QByteArray hexOf(const QString& text)
{
    QByteArray out;
    for (const QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out;
}

QByteArray writeCMap(const QMap<int, QString>& map)
{
    QByteArray out = "/CIDInit /ProcSet findresource begin\n"
                     "12 dict begin\n"
                     "begincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n"
                     "/CMapType 2 def\n"
                     "1 begincodespacerange\n"
                     "<0000> <FFFF>\n"
                     "endcodespacerange\n";
    const QList<int> cids = map.keys();
    // A block holds at most 100 entries.
    for (int from = 0; from < cids.size(); from += 100) {
        const int n = qMin(100, int(cids.size()) - from);
        out += QByteArray::number(n) + " beginbfchar\n";
        for (int i = from; i < from + n; ++i)
            out += '<' + QByteArray::number(cids.at(i), 16).rightJustified(4, '0').toUpper() + "> <"
                   + hexOf(map.value(cids.at(i))) + ">\n";
        out += "endbfchar\n";
    }
    out += "endcmap\n"
           "CMapName currentdict /CMap defineresource pop\n"
           "end\n"
           "end\n";
    return out;
}

// The map with every alias of the emoji font turned into its emoji; false when none was there.
bool realEmoji(QMap<int, QString>* map)
{
    bool changed = false;
    for (auto it = map->begin(); it != map->end(); ++it) {
        if (it->size() != 1)
            continue;
        const uint u = it->at(0).unicode();
        if (u < kEmojiAliasBase || u > kEmojiAliasBase + (kEmojiLast - kEmojiFirst))
            continue;
        const uint emoji = kEmojiFirst + (u - kEmojiAliasBase);
        *it = QString::fromUcs4(&emoji, 1);
        changed = true;
    }
    return changed;
}

} // namespace

QByteArray withEmojiText(const QByteArray& pdf)
{
    if (!pdf.startsWith("%PDF-"))
        return QByteArray();
    CrossReference xref;
    const int startxref = pdf.lastIndexOf("startxref");
    if (startxref < 0)
        return QByteArray();
    xref.latest = pdf.mid(startxref + 9, 40).simplified().split(' ').value(0).toLongLong();
    if (!readCrossReference(pdf, xref.latest, &xref))
        return QByteArray();

    const QRegularExpression type0(QStringLiteral("/Subtype\\s*/Type0\\b"));
    const QRegularExpression baseFont(QStringLiteral("/BaseFont\\s*/(?:[A-Z]{6}\\+)?%1\\b")
                                          .arg(QLatin1String(kEmojiPostScriptName)));
    const QRegularExpression toUnicode(QStringLiteral("/ToUnicode\\s+(\\d+)\\s+(\\d+)\\s+R"));
    QMap<int, QPair<int, QByteArray>> replaced; // object number: generation, new stream
    for (auto it = xref.offsets.cbegin(); it != xref.offsets.cend(); ++it) {
        // Fonts are written with generation 0; another generation is no font of the writer's.
        const QString dict = QString::fromLatin1(objectHead(pdf, xref, {it.key(), 0}));
        if (!dict.contains(QLatin1String("/Font")) || !type0.match(dict).hasMatch()
            || !baseFont.match(dict).hasMatch())
            continue;
        const QRegularExpressionMatch m = toUnicode.match(dict);
        if (!m.hasMatch())
            continue;
        const ObjectRef ref{m.captured(1).toInt(), m.captured(2).toInt()};
        if (replaced.contains(ref.number))
            continue;
        const QByteArray cmap = streamData(pdf, xref, ref);
        QMap<int, QString> map;
        if (cmap.isEmpty() || !parseCMap(cmap, &map))
            return QByteArray();
        if (realEmoji(&map))
            replaced.insert(ref.number, {ref.generation, writeCMap(map)});
    }
    if (replaced.isEmpty())
        return pdf;

    QByteArray update;
    if (!pdf.endsWith('\n'))
        update += '\n';
    QMap<int, qint64> offsets;
    for (auto it = replaced.cbegin(); it != replaced.cend(); ++it) {
        offsets.insert(it.key(), pdf.size() + update.size());
        update += QByteArray::number(it.key()) + ' ' + QByteArray::number(it->first)
                  + " obj\n<< /Length " + QByteArray::number(it->second.size()) + " >>\nstream\n"
                  + it->second + "\nendstream\nendobj\n";
    }
    const qint64 xrefAt = pdf.size() + update.size();
    update += "xref\n";
    for (auto it = offsets.cbegin(); it != offsets.cend(); ++it)
        update += QByteArray::number(it.key()) + " 1\n"
                  + QByteArray::number(it.value()).rightJustified(10, '0') + ' '
                  + QByteArray::number(replaced.value(it.key()).first).rightJustified(5, '0')
                  + " n \n";
    update += "trailer\n<< /Size " + QByteArray::number(xref.trailer.size) + " /Root "
              + xref.trailer.root;
    if (!xref.trailer.info.isEmpty())
        update += " /Info " + xref.trailer.info;
    if (!xref.trailer.id.isEmpty())
        update += " /ID " + xref.trailer.id;
    update += " /Prev " + QByteArray::number(xref.latest) + " >>\nstartxref\n"
              + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return pdf + update;
}

bool restoreEmojiText(const QString& pdfFile)
{
    QFile in(pdfFile);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning() << "Fonts : cannot read the PDF" << pdfFile;
        return false;
    }
    const QByteArray pdf = in.readAll();
    in.close();
    const QByteArray fixed = withEmojiText(pdf);
    if (fixed.isEmpty()) {
        qWarning() << "Fonts : not a PDF of the writer, emoji text left as it was:" << pdfFile;
        return false;
    }
    if (fixed.size() == pdf.size())
        return true;
    // Appended to the same file (a caller may hold it open, as a temporary file is); a write
    // that fails is cut off again, which leaves the PDF as it was.
    const QByteArray update = fixed.mid(pdf.size());
    QFile out(pdfFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning() << "Fonts : cannot write the emoji text of the PDF" << pdfFile;
        return false;
    }
    const bool written = out.write(update) == update.size() && out.flush();
    if (!written) {
        out.resize(pdf.size());
        qWarning() << "Fonts : cannot write the emoji text of the PDF" << pdfFile;
    }
    return written;
}

} // namespace Fonts
