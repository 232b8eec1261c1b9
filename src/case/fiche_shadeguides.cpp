// Shade guide files brought up to date from the cloud's guide list.
#include "fiche.h"

#include "image.h"
#include "safepath.h"
#include "shade_guide.h"
#include "sql_tools.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString withoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}

// Writes the blob as the whole new content of path (nothing of a former content remains,
// also when the blob is shorter); false when the file could not be written.
bool writeGuideFile(const QString& path, const QByteArray& blob)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(blob) != blob.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// True when path names an entry directly inside folder.
bool liesInside(const QString& folder, const QString& path)
{
    const QString dir = QDir(folder).canonicalPath();
    return !dir.isEmpty() && QFileInfo(path).absoluteDir().canonicalPath() == dir;
}

} // namespace

quint64 fiche::updateShadeGuides(QList<QStringList> guides)
{
    // Without a loaded folder there is no place to write to: the files are left alone.
    const QString folder = analyse ? analyse->dossierTeintes : QString();
    const bool haveFolder = !folder.isEmpty() && QFileInfo(folder).isDir();
    quint32 created = 0;
    quint32 rewritten = 0;

    for (int k = 0; k < guides.size(); ++k) {
        const QStringList& item = guides.at(k);
        const int idShadeGuide = item.value(0).toInt();
        const QString cloudName = item.value(2);
        const QString cloudDateText = item.value(3);
        const QDate cloudDate = QDate::fromString(cloudDateText, QStringLiteral("yyyy-MM-dd"));

        const shade_guide* match = nullptr;
        if (analyse) {
            const QString wanted = withoutLineBreaks(cloudName);
            for (const shade_guide& local : analyse->teintiers) {
                if (withoutLineBreaks(local.name) == wanted) {
                    match = &local;
                    break;
                }
            }
        }

        int state = -1;
        qint64 delay = 0;
        if (match) {
            if (cloudDate.isValid() && match->date.isValid())
                delay = cloudDate.daysTo(match->date);
            state = delay >= 0 ? 1 : 0;
            if (state == 0) {
                const QByteArray blob = sqlTools->getShadeGuideData(idShadeGuide);
                if (!blob.isEmpty()) {
                    const bool inside = haveFolder && liesInside(folder, match->filePath);
                    const bool ok = inside && writeGuideFile(match->filePath, blob);
                    qInfo().noquote() << "update " << (ok ? "true" : "false");
                    if (ok)
                        ++rewritten;
                }
            }
        } else {
            const QByteArray blob = sqlTools->getShadeGuideData(idShadeGuide);
            if (!blob.isEmpty()) {
                // The cloud's name and date become one file name of the shade folder, never a
                // path: a name that would leave the folder writes nothing.
                const QString fileName =
                    cloudName + QLatin1Char('_') + cloudDateText + QStringLiteral(".shade_TOVIK");
                const std::optional<QString> path =
                    haveFolder ? SafePath::join(folder, fileName) : std::optional<QString>();
                const bool ok = path && writeGuideFile(*path, blob);
                qInfo().noquote() << "create " << (ok ? "true" : "false");
                if (ok)
                    ++created;
            }
        }
        qInfo().noquote() << "cloud shadeGuide n" << k << " state = " << state << " delay" << delay;
    }
    return (quint64(created) << 32) | quint64(rewritten);
}
