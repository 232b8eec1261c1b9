/*
 * Takes a case out of its window in two ways: as a PDF drawn by the print service, and as a record
 * written by the SQL layer into a folder the user picks. Both methods ask for a destination first,
 * return quietly when that dialog is cancelled and report a failure in an error box. The PDF
 * export also locks the window while it draws and opens the result in the desktop's viewer.
 */
#include "fiche.h"

#include "printer.h"
#include "qmessageboxx.h"
#include "societe.h"
#include "sql_tools.h"
#include "tovik_globals.h"
#include "utilisateur.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrinter>
#include <QUrl>

#include <memory>

namespace {

bool hasCloudId(quint32 id)
{
    // Both 0 and 0xFFFFFFFF stand for "no id", so the accepted range is 1 to 0xFFFFFFFE.
    return id != 0 && id != 0xFFFFFFFFu;
}

} // namespace

void fiche::exportPdf(printer* printService, bool detailed)
{
    QString name = nom + QLatin1Char(' ') + prenom;
    Tovik_Globals::removeUnwantedCharacters(name);
    // With both names empty only the joining space is left; trimming removes it, so the dialog
    // opens on the folder alone.
    name = name.trimmed();
    const QString suggested =
        name.isEmpty() ? Import_Export_PATH : Import_Export_PATH + QLatin1Char('/') + name;

    QString file =
        QFileDialog::getSaveFileName(this, tr("Export PDF"), suggested, tr("Fichier PDF (*.pdf)"));
    if (file.isEmpty())
        return;

    // The drawing runs on this thread. Disabling the window and handling events once shows it
    // greyed out and keeps clicks away, and every return below has to enable it again.
    setEnabled(false);
    QCoreApplication::processEvents();

    // "case" becomes "case.pdf", while a name that already has a suffix stays as typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");

    // Removing the old file first reveals a lock or missing rights before any drawing, and keeps
    // old content from passing the size test below.
    if (QFile::exists(file) && !QFile::remove(file)) {
        showErrorBox(tr("Erreur"),
                     tr("Impossible de remplacer le fichier PDF. Celui-ci est ouvert dans un autre "
                        "programme, ou vous ne disposez pas des droits suffisants."));
        setEnabled(true);
        return;
    }

    // A window built without the service still exports: the drawing keeps no state.
    std::unique_ptr<printer> ownService;
    if (!printService) {
        ownService = std::make_unique<printer>();
        printService = ownService.get();
    }
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(file);
    const bool written = detailed ? printService->printCommandeComplete(&pdf, this, true, true)
                                  : printService->printCommandeSimple(&pdf, this, true, true);
    // A print that reports success but leaves an empty or absent file counts as a failure, and
    // whatever was written is removed.
    if (written && QFileInfo(file).size() > 0) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    } else {
        QFile::remove(file);
        showErrorBox(
            tr("Erreur"),
            tr("Impossible d'écrire le fichier PDF. Vérifiez que vous disposez des droits en "
               "écriture sur le dossier choisi et que le disque n'est pas plein."));
    }
    setEnabled(true);
}

void fiche::saveFiche()
{
    // The export needs a company and a user that both have a cloud id; a null pointer on either
    // side ends here too.
    if (!societe || !user || !hasCloudId(societe->idCloud) || !hasCloudId(user->idCloud)) {
        showErrorBox(tr("Erreur"), tr("Fonction d'export momentanément indisponible."));
        return;
    }
    // The folder is created beforehand so that the dialog has an existing place to start in.
    QDir().mkpath(Import_Export_PATH);
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Ouvrir"), Import_Export_PATH,
                                                             QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;

    const QString name =
        QStringLiteral("%1 %2 %3")
            .arg(prenom, nom, QDateTime::currentDateTimeUtc().date().toString(Qt::TextDate));
    if (!sqlTools->saveficheUser(folder, idUser, idFiche, avancement, name)) {
        showErrorBox(
            tr("Erreur"),
            tr("Erreur lors de l'export de la fiche.") + QLatin1Char(' ') + tr("Causes possibles :")
                + QStringLiteral("\n\t")
                + tr("- Utilisation de caractères spéciaux dans le nom de dossier (pour "
                     "informations, "
                     "concernant le nom du fichier, les caractères non alpha numériques ont été "
                     "automatiquement remplacés)")
                + QStringLiteral("\n\t") + tr("- Problème de droit en écriture")
                + QStringLiteral("\n\t") + tr("- Espace disque insuffisant"));
    }
}
