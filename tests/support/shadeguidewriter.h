#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <initializer_list>

// Builds "*.shade_TOVIK" shade-guide files (and the byte records that go with them) for
// fixtures, in the exact format the program reads.
namespace ShadeGuideWriter {

struct Shade
{
    QString name;
    quint32 channels[6] = {0, 0, 0, 0, 0, 0};
    float L = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    // Written as the fifth field when set; without it the reader takes 1000.
    bool hasWeight = false;
    int weight = 1000;
    // The x, y, z field; its content is never read, only its three items are required.
    QString xyz = QStringLiteral("0,0,0");
};

// Convenience constructor of a shade.
Shade shade(const QString& name, std::initializer_list<quint32> channels, float L, float a, float b);
Shade shade(const QString& name, std::initializer_list<quint32> channels, float L, float a, float b, int weight);

// One shade line: name:c1,..,c6:x,y,z:L,a,b[:weight]. Floats are written with the fewest digits
// that read back as the same float.
QByteArray shadeLine(const Shade& s);

// The whole guide text: three header lines then one line per shade, LF-separated, no final LF.
QByteArray guideText(const QString& name, const QString& secondHeader, const QDate& date,
                     const QVector<Shade>& shades);

// The file's bytes: qCompress of the text (32-bit big-endian size, then zlib).
QByteArray compressGuide(const QByteArray& text);

// Writes compressGuide(text) to path; false when the file cannot be written.
bool writeGuideText(const QString& path, const QByteArray& text);
bool writeGuideFile(const QString& path, const QString& name, const QString& secondHeader, const QDate& date,
                    const QVector<Shade>& shades);

// The file name the program gives a downloaded guide: name + "_" + yyyy-MM-dd + ".shade_TOVIK".
QString guideFileName(const QString& name, const QDate& date);

// 168 bytes: the 7 x 6 alpha matrix as little-endian floats in row order (row 0 offsets).
QByteArray alphaMatrixBytes(const float m[7][6]);
// 52 bytes: the calibration record (white 1-6, gain 1-6, normaliser) as little-endian floats.
QByteArray calibrationRecordBytes(const float white[6], const float gain[6], float normaliser);

} // namespace ShadeGuideWriter
