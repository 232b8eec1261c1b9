// Rows of the favourite-labs table (filled from the cloud's company rows and by hand) and the
// pick text a row hands to the case window: any texts in any column.
#include "fuzzrows.h"
#include "fuzzsupport.h"

#include "contacts.h"

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    const QSqlRecord row =
        FuzzRows::record(input, {"IdContact", "IdUser", "contactIdCloud", "contactName",
                                 "contactCplName", "contactZip", "contactCity", "contactPhone",
                                 "email", "contactDateLastUse", "adresse"});
    (void)Contacts::rowText(row);
    // The pick text of the row reads back as the row's ids and whole name.
    const uint idContact = row.value(0).toUInt();
    const uint idCloud = row.value(2).toUInt();
    const QString name = row.value(3).toString();
    const Contacts::Pick pick = Contacts::readPayload(Contacts::payload(idCloud, idContact, name));
    if (pick.contactIdCloud != idCloud || pick.idContact != idContact || pick.name != name)
        std::abort();
    // Any text at all reads without fault.
    (void)Contacts::readPayload(QString::fromUtf8(input));
    return 0;
}
