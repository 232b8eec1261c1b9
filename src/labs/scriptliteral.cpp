/*
 * Writes texts and numbers in the form that script source or HTML needs, so that their characters
 * are not read as syntax. The two text functions go through their input once, character by
 * character, and return a new string.
 */
#include "scriptliteral.h"

#include <cmath>

namespace ScriptLiteral {

QString string(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029 || u == '<' || u == '>'
                || u == '&')
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString number(double value)
{
    if (!std::isfinite(value))
        return QString();
    // Catches -0.0 as well, which would otherwise be written "-0".
    if (value == 0)
        return QStringLiteral("0");
    return QString::number(value, 'g', 6);
}

QString htmlEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // One pass keeps the "&" of an inserted reference from being escaped again. Single quotes pass
    // unchanged, so the result belongs between double quotes.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace ScriptLiteral
