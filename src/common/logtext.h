#pragma once

#include <QByteArray>
#include <QString>

// What a peer or a file sends (datagrams, replies, messages) goes into the log only in pieces
// of bounded size: whatever size it comes in, its log line stays short, and says so when cut.
namespace LogText {

// Longest piece of outside data written in one log line, in bytes.
constexpr int OUTSIDE_LIMIT = 300;

// The mark after a piece that was cut: "… [cut, <total> bytes in all]".
QString cutMark(qint64 total);

// `utf8` whole when it holds at most `limit` bytes; otherwise its first bytes up to `limit`
// (never half a character) followed by cutMark.
QByteArray cutUtf8(const QByteArray& utf8, int limit = OUTSIDE_LIMIT);

// A text from outside, unchanged when its UTF-8 form holds at most `limit` bytes, else cut
// as cutUtf8 does.
QString cut(const QString& text, int limit = OUTSIDE_LIMIT);

// Bytes from outside between double quotes, on one physical line whatever they hold: printable
// ASCII as it is, quote and backslash escaped, other bytes as \n, \r, \t or \xHH. Past `limit`
// characters between the quotes the rest is left out and cutMark follows.
QString bytes(const QByteArray& data, int limit = OUTSIDE_LIMIT);

} // namespace LogText
