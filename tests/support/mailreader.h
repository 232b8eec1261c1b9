#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Reads a mail as a mail program would, through Python's own MIME parser
// (tools/smtp/mail_to_json.py), so tests check what the receiver sees rather than our bytes.
namespace MailReader {
// The decoded mail: "to", "from", "subject" (decoded), "raw_subject", "content_type",
// "boundary", "defects", "parts" (each "content_type", "filename", "data" in base64,
// "text" for text parts). An empty object when the parser could not run.
QJsonObject parse(const QByteArray& mail);
QJsonObject parseFile(const QString& path);
// Undoes SMTP transparency on a DATA section as received (without its final ".\r\n").
QByteArray unstuff(const QByteArray& data);
} // namespace MailReader
