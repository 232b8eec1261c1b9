/*
 * Turns the company's preferences into one text of "key:value" pairs and back into checked
 * buttons. Loading resets the widgets to their defaults, then lays the stored values over them;
 * saving reads the buttons, settles the folder and writes the same text to the cloud and then to
 * the local database. Both directions share one table of rows, so a radio button preference added
 * there is both read and written.
 */
#include "parametresdialog.h"

#include "parametresdialog_form.h"

#include <labpreferences.h>
#include <societe.h>
#include <sql_tools.h>

#include <QDir>
#include <QFileInfo>

// The company's preference text (read and escaped by LabPreferences): the eleven keys always
// written in this order.
namespace {

// One preference chosen with radio buttons. The buttons belong to the form; the row only points to
// them.
struct Row
{
    const char* key;
    QRadioButton* useless;
    QRadioButton* recommended; // null for the rows of two buttons
    QRadioButton* needed;
};

// The order of this list is the order in which preferencesText writes the keys. The pointers are
// copied at the time of the call, so the form must already be set up.
QList<Row> rows(const Ui_ParametresDialog* ui)
{
    return {
        {"prefAge", ui->rbUselessAge, ui->rbRecommendedAge, ui->rbNeededAge},
        {"prefGenre", ui->rbUselessGenre, ui->rbRecommendedGenre, ui->rbNeededGenre},
        {"prefPictures", ui->rbUselessPictures, ui->rbRecommendedPictures, ui->rbNeededPictures},
        {"prefCommandQY", ui->rbCommandQYUseless, nullptr, ui->rbCommandQYNeeded},
        {"prefMailAlert", ui->rbMailAlertUseless, nullptr, ui->rbMailAlertNeeded},
        {"prefAutoAccept", ui->rbAutoAcceptUseless, nullptr, ui->rbAutoAcceptNeeded},
        {"prefFicheAuto", ui->rbFicheAutoUseless, nullptr, ui->rbFicheAutoNeeded},
        {"prefFicheAutoName", ui->rbFicheAutoNameUseless, nullptr, ui->rbFicheAutoNameNeeded}};
}

QString defaultFolder()
{
    // Joined without a separator, so DOCUMENTS_PATH has to end with a slash.
    return ParametresDialog::DOCUMENTS_PATH + QStringLiteral("AutoExport/");
}

} // namespace

void ParametresDialog::resetProsthesistPreferences()
{
    ui->rbRecommendedAge->setChecked(true);
    ui->rbRecommendedGenre->setChecked(true);
    ui->rbRecommendedPictures->setChecked(true);
    ui->rbCommandQYNeeded->setChecked(true);
    ui->rbMailAlertUseless->setChecked(true);
    ui->rbAutoAcceptUseless->setChecked(true);
    // Needed, then useless: the panel of automatic handling ends hidden whatever it was.
    ui->rbFicheAutoNeeded->setChecked(true);
    ui->rbFicheAutoUseless->setChecked(true);
    ui->rbFicheAutoNameNeeded->setChecked(true);
    ui->leFicheAutoFolder->setText(defaultFolder());
}

bool ParametresDialog::applyPreferencesText(const QString& text)
{
    // Done first, so that a row or a folder missing from the text gets its default rather than
    // what the widget showed before.
    resetProsthesistPreferences();
    if (text.isEmpty())
        return false;
    const QList<Row> table = rows(ui);
    for (const QPair<QString, QString>& item : LabPreferences::items(text)) {
        const QString& key = item.first;
        const QString& value = item.second;
        bool done = false;
        for (const Row& r : table) {
            if (key != QLatin1String(r.key))
                continue;
            // Any other value falls back to useless, and so does "recommended" on a row of two
            // buttons: "prefMailAlert:recommended" checks rbMailAlertUseless.
            if (r.recommended && value == QLatin1String("recommended"))
                r.recommended->setChecked(true);
            else if (value == QLatin1String("needed"))
                r.needed->setChecked(true);
            else
                r.useless->setChecked(true);
            done = true;
            break;
        }
        if (done)
            continue;
        if (key == QLatin1String("prefTeethNumberChart")) {
            (value == QLatin1String("US") ? ui->qrbTeethChartUS : ui->qrbTeethChartClassic)
                ->setChecked(true);
        } else if (key == QLatin1String("prefMeasureUnit")) {
            (value == QLatin1String("inch") ? ui->qrbUnitInch : ui->qrbUnitMilimeter)
                ->setChecked(true);
        } else if (key == QLatin1String("prefAutoAcceptFolder")) {
            ui->leFicheAutoFolder->setText(LabPreferences::folderOfStored(value));
        }
    }
    return true;
}

// The folder is a parameter because saving may replace the one typed in the field. With the
// defaults set, the text begins "prefAge:recommended;prefGenre:recommended;". A row with no button
// checked is written as useless.
QString ParametresDialog::preferencesText(const QString& folder) const
{
    QString text;
    for (const Row& r : rows(ui)) {
        QString value;
        if (r.recommended && r.recommended->isChecked())
            value = QStringLiteral("recommended");
        else if (r.needed->isChecked())
            value = QStringLiteral("needed");
        else
            value = QStringLiteral("useless");
        text += QLatin1String(r.key) + QLatin1Char(':') + value + QLatin1Char(';');
    }
    text += QStringLiteral("prefTeethNumberChart:")
            + (ui->qrbTeethChartUS->isChecked() ? QStringLiteral("US") : QStringLiteral("classic"))
            + QLatin1Char(';');
    text += QStringLiteral("prefMeasureUnit:")
            + (ui->qrbUnitInch->isChecked() ? QStringLiteral("inch") : QStringLiteral("millimeter"))
            + QLatin1Char(';');
    text += QStringLiteral("prefAutoAcceptFolder:") + LabPreferences::storedFolder(folder);
    return text;
}

bool ParametresDialog::loadProsthesistPreferences()
{
    const uint id = m_company->idCloud;
    const QString local = m_sql->getProsthesistPreferencesLocal(id);
    const QString cloud = m_sql->getProsthesistPreferencesCloud(id);
    // The local text wins whenever it is not empty; the cloud one only fills in for it. With both
    // empty, the defaults are shown and the result is false.
    const QString text = (local.isEmpty() && !cloud.isEmpty()) ? cloud : local;
    return applyPreferencesText(text);
}

bool ParametresDialog::saveProsthesistPreferences()
{
    QString folder = ui->leFicheAutoFolder->text();
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    // Looks at the disk after mkpath, so a folder that could not be created, or a path that names
    // a plain file, is caught here without testing mkpath's result.
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir() || !info.isWritable())
        folder = defaultFolder();
    const QString text = preferencesText(folder);
    const uint id = m_company->idCloud;
    // The cloud comes first: if it refuses the text, the local one is not written either.
    if (!m_sql->setProsthesistPreferencesCloud(id, text))
        return false;
    return m_sql->setProsthesistPreferencesLocal(id, text);
}
