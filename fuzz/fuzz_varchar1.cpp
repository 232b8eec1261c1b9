// The record's VARCHAR1 column ("numBonCommande:" number, then optionally ";shadeComment:"
// comment), as the case window reads it; any UTF-16, unpaired surrogates included.
#include "fuzzsupport.h"

#include "fiche.h"

#include <QString>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text(reinterpret_cast<const QChar*>(data), int(size / 2));
    QString number, comment;
    fiche::parseVarchar1(text, &number, &comment);
    // A value is one field of one pair: it never holds a separator.
    if (number.contains(QLatin1Char(';')) || number.contains(QLatin1Char(':'))
        || comment.contains(QLatin1Char(';')) || comment.contains(QLatin1Char(':')))
        std::abort();
    // And what the program writes reads back.
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char(':'))) {
        QString n, c;
        fiche::parseVarchar1(QStringLiteral("numBonCommande:") + text
                                 + QStringLiteral(";shadeComment:") + text,
                             &n, &c);
        if (n != text || c != text)
            std::abort();
    }
    return 0;
}
