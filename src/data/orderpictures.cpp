/*
 * Names the pictures of an order in the object store and deletes those a caller asks for. An
 * object's name is the order's cloud id followed by a suffix: order 12 with "_pd" is "12_pd".
 */
#include "orderpictures.h"

#include "storage_tools.h"

namespace OrderPictures {

const QStringList& all()
{
    static const QStringList suffixes = {
        QStringLiteral("_pp"),  QStringLiteral("_pd"),  QStringLiteral("_cd"),
        QStringLiteral("_cp"),  QStringLiteral("_ct1"), QStringLiteral("_ct2"),
        QStringLiteral("_ct3"), QStringLiteral("_ct4"), QStringLiteral("_ct5")};
    return suffixes;
}

const QStringList& sent()
{
    static const QStringList suffixes = {QStringLiteral("_pd"),  QStringLiteral("_cd"),
                                         QStringLiteral("_ct1"), QStringLiteral("_ct2"),
                                         QStringLiteral("_ct3"), QStringLiteral("_ct4")};
    return suffixes;
}

void remove(STORAGE_tools* storage, uint idCloudFiche, const QStringList& suffixes)
{
    // Without a storage client nothing is deleted, and the caller is not told.
    if (!storage)
        return;
    const QString stem = QString::number(idCloudFiche);
    for (const QString& suffix : suffixes)
        storage->deleteDataFromStore(stem + suffix);
}

} // namespace OrderPictures
