/*
 * Derives one string from another by repeated hashing, with the number of rounds and each round's
 * algorithm taken from the input's own bytes.
 */
#include "cloudpassword.h"

#include <QCryptographicHash>

namespace CloudPassword {

QString derive(const QString& password)
{
    const QByteArray bytes = password.toUtf8();
    uint sum = 0;
    for (char c : bytes)
        sum += uchar(c);
    // For "A", byte 65, the remainder is 1, which gives 17 rounds.
    const int rounds = 16 + int(sum % 16);

    QByteArray text = bytes;
    for (int i = 0; i < rounds; ++i) {
        const bool odd = !bytes.isEmpty() && (uchar(bytes.at(i % bytes.size())) & 1);
        const auto algo = odd ? QCryptographicHash::Sha512 : QCryptographicHash::Sha256;
        text = QCryptographicHash::hash(text, algo).toHex();
    }
    return QString::fromLatin1(text);
}

} // namespace CloudPassword
