/*
 * Bounds outside data for one log line in two ways: text is cut on its UTF-8 bytes, raw bytes are
 * escaped to printable ASCII and counted after escaping. The limit covers the kept piece alone;
 * the quotes and cutMark come on top of it.
 */
#include "logtext.h"

namespace LogText {

QString cutMark(qint64 total)
{
    return QStringLiteral("\u2026 [cut, %1 bytes in all]").arg(total);
}

QByteArray cutUtf8(const QByteArray& utf8, int limit)
{
    if (utf8.size() <= limit)
        return utf8;
    // A negative limit keeps nothing but the mark. With "é" (C3 A9) and limit 1, the byte at 1 is
    // a continuation byte, so end drops to 0.
    int end = qMax(0, limit);
    // Back to the first byte of the character that would be split.
    while (end > 0 && (uchar(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return utf8.left(end) + cutMark(utf8.size()).toUtf8();
}

QString cut(const QString& text, int limit)
{
    // One UTF-16 unit gives at most three UTF-8 bytes: a text that short is never cut.
    if (qint64(text.size()) * 3 <= limit)
        return text;
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= limit)
        return text;
    return QString::fromUtf8(cutUtf8(utf8, limit));
}

QString bytes(const QByteArray& data, int limit)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(qMin(data.size(), limit) + 2);
    out += QLatin1Char('"');
    int used = 0;
    int written = 0;
    for (; used < data.size(); ++used) {
        const uchar c = uchar(data.at(used));
        char piece[5] = {};
        if (c == '"' || c == '\\') {
            piece[0] = '\\';
            piece[1] = char(c);
        } else if (c == '\n') {
            piece[0] = '\\';
            piece[1] = 'n';
        } else if (c == '\r') {
            piece[0] = '\\';
            piece[1] = 'r';
        } else if (c == '\t') {
            piece[0] = '\\';
            piece[1] = 't';
        } else if (c >= 0x20 && c < 0x7f) {
            piece[0] = char(c);
        } else {
            piece[0] = '\\';
            piece[1] = 'x';
            piece[2] = hex[c >> 4];
            piece[3] = hex[c & 0xf];
        }
        const int length = int(qstrlen(piece));
        // An escape goes in whole or not at all: with limit 5, two zero bytes give \x00 once (4
        // characters); the second would reach 8, so used stops at 1 and the mark follows.
        if (written + length > limit)
            break;
        out += QLatin1String(piece, length);
        written += length;
    }
    out += QLatin1Char('"');
    if (used < data.size())
        out += QLatin1Char(' ') + cutMark(data.size());
    return out;
}

} // namespace LogText
