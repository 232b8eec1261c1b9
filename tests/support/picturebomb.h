#pragma once

// Pictures whose header asks for far more memory than their bytes hold, and the process's peak
// memory to show that they were refused before decoding.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>

#include <sys/resource.h>

namespace PictureBomb {

// A real JPEG of a few hundred bytes (a small picture written by the toolkit) whose frame header
// then states width x height: a decoder allocates the whole stated picture and fills what the
// data do not cover. Empty when the writer's output has no baseline frame header.
inline QByteArray jpeg(int width, int height, const QColor& colour = QColor(120, 90, 60))
{
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPG");
    // SOF0: FF C0, length (2), precision (1), height (2), width (2).
    const int sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0 || sof + 9 > bytes.size())
        return QByteArray();
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height & 0xFF);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width & 0xFF);
    return bytes;
}

// The most memory this process has held at once so far (resident set), in bytes.
inline qint64 peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// Growth of the process's peak memory from the object's making on. The peak is first brought
// down to the memory in use (Linux's clear_refs), so that an earlier peak of the test program
// cannot hide what the work measured needs.
class PeakGrowth
{
public:
    PeakGrowth()
    {
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        if (refs.open(QIODevice::WriteOnly))
            refs.write("5");
        refs.close();
        m_start = peakResidentBytes();
    }
    qint64 bytes() const { return peakResidentBytes() - m_start; }

private:
    qint64 m_start = 0;
};

// Growth allowed while a bomb is refused: far below the smallest bomb's picture (20000 x 20000
// pixels, 1.6 GB), above what the program's own work may add.
constexpr qint64 kAllowedGrowth = qint64(64) * 1024 * 1024;

} // namespace PictureBomb
