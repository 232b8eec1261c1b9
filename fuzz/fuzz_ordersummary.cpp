// The incoming-order box's summary: the order list bytes of the cloud row (its item 0 is the
// form code), the sender's texts and the teeth. The order list goes through the guarded reader:
// the kind shown is the one its first item gives.
#include "fuzzsupport.h"

#include "datastreamlists.h"
#include "hueward.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Byte 0: flags and the number of teeth; then the order list, a NUL, the company's name.
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, int(size) - 1);
    const int cut = rest.indexOf('\0');
    Hueward::OrderSummary s;
    s.typeCommande = cut < 0 ? rest : rest.left(cut);
    s.societe = cut < 0 ? QString() : QString::fromUtf8(rest.mid(cut + 1));
    s.showDetails = data[0] & 1;
    s.exigence = quint8((data[0] >> 1) & 3);
    for (int i = 0; i < (data[0] >> 3); ++i)
        s.teeth.append(11 + i);
    s.dateDeliver = QDateTime(QDate(2024, 4, 2), QTime(0, 0));
    const QString text = Hueward::orderSummaryText(s);

    const QStringList items =
        DataStreamLists::readStringList(s.typeCommande).value_or(QStringList());
    const int code = items.isEmpty() ? 0 : items.first().toInt();
    const bool fixed = code == 1 || code == 11;
    const bool removable = code == 2 || code == 22;
    if (s.showDetails
        && (text.contains(QStringLiteral("Type de prothèse : Prothèse conjointe")) != fixed
            || text.contains(QStringLiteral("Type de prothèse : Prothèse adjointe")) != removable))
        std::abort();
    return 0;
}
