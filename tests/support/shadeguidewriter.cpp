/*
 * Turns shade guides and calibration numbers held in memory into the bytes a fixture needs. Shades
 * become text lines, the lines become one guide text, and that text is compressed and written to
 * disk. The two binary records skip this path and are appended float by float. No state is kept
 * between calls.
 */
#include "shadeguidewriter.h"

#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace ShadeGuideWriter {

namespace {

// Tries 6, 7 and 8 significant digits and stops at the first text that parses back to the same
// float. Nine digits are enough for any finite float, so the fallback needs no check. 0.1f already
// succeeds at 6 digits and gives "0.1".
QString floatText(float v)
{
    for (int precision = 6; precision < 9; ++precision) {
        const QString t = QString::number(double(v), 'g', precision);
        if (t.toFloat() == v)
            return t;
    }
    return QString::number(double(v), 'g', 9);
}

// Fixes the byte order whatever the host: 1.0f has the bits 0x3F800000 and is appended as 00 00 80
// 3F.
void appendFloat(QByteArray& out, float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    char le[4];
    qToLittleEndian<quint32>(bits, le);
    out.append(le, 4);
}

} // namespace

Shade shade(const QString& name, std::initializer_list<quint32> channels, float L, float a, float b)
{
    Shade s;
    s.name = name;
    int i = 0;
    // Values past the sixth are dropped; a shorter list leaves the remaining channels at 0.
    for (quint32 c : channels) {
        if (i < 6)
            s.channels[i++] = c;
    }
    s.L = L;
    s.a = a;
    s.b = b;
    return s;
}

Shade shade(const QString& name, std::initializer_list<quint32> channels, float L, float a, float b, int weight)
{
    Shade s = shade(name, channels, L, a, b);
    s.hasWeight = true;
    s.weight = weight;
    return s;
}

QByteArray shadeLine(const Shade& s)
{
    QStringList ch;
    for (quint32 c : s.channels)
        ch << QString::number(c);
    // The name goes in unescaped, so a ':' in it would shift the fields that follow.
    QString line = s.name + ':' + ch.join(',') + ':' + s.xyz + ':' + floatText(s.L) + ',' + floatText(s.a) + ','
        + floatText(s.b);
    if (s.hasWeight)
        line += ':' + QString::number(s.weight);
    return line.toUtf8();
}

QByteArray guideText(const QString& name, const QString& secondHeader, const QDate& date, const QVector<Shade>& shades)
{
    QList<QByteArray> lines;
    lines << ("Teintier:" + name).toUtf8() << ("Fabricant:" + secondHeader).toUtf8()
          << ("Date:" + QString("%1-%2-%3")
                            .arg(date.year(), 4, 10, QChar('0'))
                            .arg(date.month(), 2, 10, QChar('0'))
                            .arg(date.day(), 2, 10, QChar('0')))
                 .toUtf8();
    for (const Shade& s : shades)
        lines << shadeLine(s);
    QByteArray text;
    for (int i = 0; i < lines.size(); ++i) {
        if (i)
            text += '\n';
        text += lines.at(i);
    }
    return text;
}

QByteArray compressGuide(const QByteArray& text)
{
    return qCompress(text);
}

bool writeGuideText(const QString& path, const QByteArray& text)
{
    // Truncating drops the tail of a longer older file. The folder must already exist, since QFile
    // does not create it.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = compressGuide(text);
    return f.write(bytes) == bytes.size();
}

bool writeGuideFile(const QString& path, const QString& name, const QString& secondHeader, const QDate& date,
                    const QVector<Shade>& shades)
{
    return writeGuideText(path, guideText(name, secondHeader, date, shades));
}

QString guideFileName(const QString& name, const QDate& date)
{
    return name + '_' + date.toString("yyyy-MM-dd") + ".shade_TOVIK";
}

QByteArray alphaMatrixBytes(const float m[7][6])
{
    QByteArray out;
    // Value (r, k) starts at byte 4 * (6 * r + k), so row 1 begins at byte 24.
    for (int r = 0; r < 7; ++r)
        for (int k = 0; k < 6; ++k)
            appendFloat(out, m[r][k]);
    return out;
}

QByteArray calibrationRecordBytes(const float white[6], const float gain[6], float normaliser)
{
    QByteArray out;
    for (int i = 0; i < 6; ++i)
        appendFloat(out, white[i]);
    for (int i = 0; i < 6; ++i)
        appendFloat(out, gain[i]);
    appendFloat(out, normaliser);
    return out;
}

} // namespace ShadeGuideWriter
