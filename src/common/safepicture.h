#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QImageReader;

// Pictures that come from outside (phone uploads, other companies' photos through the cloud,
// files the user picks) are decoded only through here: the size their header states is read
// first, without decoding, and a picture above the bounds is refused before any pixel is
// allocated. The toolkit has no allocation limit of its own: a few hundred bytes of JPEG header
// can ask for gigabytes.
namespace SafePicture {

// Largest picture decoded: per side, and in memory once decoded (8000 x 8000 at 4 bytes a pixel).
constexpr int kMaxSide = 8000;
constexpr qint64 kMaxDecodedBytes = qint64(256) * 1024 * 1024;

struct Limits
{
    int maxSide = kMaxSide;
    qint64 maxDecodedBytes = kMaxDecodedBytes;
};

enum class Verdict {
    Fits,       // the header states a size within the bounds (or the picture was decoded)
    Unreadable, // no picture, a format not taken, or a header without a size
    TooLarge,   // the header states a size above the bounds
};

struct Header
{
    Verdict verdict = Verdict::Unreadable;
    QSize size;        // as the header states it; invalid when unreadable
    QByteArray format; // the format the reader found ("jpeg", "png"...)
};

struct Picture
{
    QImage image; // null unless decoded
    Verdict verdict = Verdict::Unreadable;
    QSize size; // as the header states it
};

// The formats taken: JPEG, PNG and BMP, whose header states the size that decoding allocates.
// Left out with the other formats no photo comes in: icons (an entry states 16 x 16 for a PNG
// of any size inside) and GIF (the toolkit states the first frame's size and allocates the
// logical screen's).
bool isTakenFormat(const QByteArray& format);

// What the reader's header states, checked against the bounds; nothing is decoded. Once per
// reader, before it reads: the reader has moved past the header afterwards.
Header inspect(QImageReader& reader, const Limits& limits = Limits());

// What a refused header states, against the bounds, for a log line.
QString refusal(const Header& header, const Limits& limits = Limits());

// Decodes with the reader's own settings (format, orientation...) what inspect() found within
// the bounds. A refusal is logged in one line; a picture that does not decode is Unreadable,
// as one without a header.
Picture decode(QImageReader& reader, const Header& header, const Limits& limits = Limits());

// inspect(), then decode().
Picture read(QImageReader& reader, const Limits& limits = Limits());

// As QImage::fromData (format from the content unless one is given), checked.
Picture fromData(const QByteArray& bytes, const char* format = nullptr,
                 const Limits& limits = Limits());

} // namespace SafePicture
