// Record export files: import from a file dialog or by drag and drop, and the bulk export of
// the records that the logged user may hand over.
#include "hueward.h"

#include "hueward_form.h"

#include "fiche.h"
#include "flowlayout.h"
#include "messenger.h"
#include "qmessageboxx.h"
#include "societe.h"
#include "sql_tools.h"
#include "tovik_globals.h"
#include "utilisateur.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDebug>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

const QString kRecordExtension = QStringLiteral(".file-user-TOVIK");

// Both 0 and the all-ones value, which is what -1 becomes as an unsigned number, stand for "no
// cloud id".
bool cloudIdUsable(uint id)
{
    return id != 0 && id != 0xFFFFFFFFu;
}

// The progress step of one record: the overlay repainted and set before the record is handled.
void progressStep(Hueward* w, QProgressBar* bar, int value)
{
    // Without the loading overlay there is nothing to show, and the step is skipped as a whole.
    if (!w->isLoading)
        return;
    w->repaint();
    // A bar left at 100 by an earlier run goes back to 0 before it takes the first value of the
    // new one.
    if (bar->value() > 99)
        bar->setValue(0);
    bar->setValue(value);
    // The import and export loops run on the interface thread, so pending paint events are handled
    // here or the window would look frozen until the end.
    QApplication::processEvents();
}

} // namespace

// Imports the files one after the other for both the dialog and the drop, and returns how many
// failed. A failure does not stop the run: it is counted, and the user gets one report at the end.
// Callers pass a list that is not empty.
int Hueward::importFicheFiles(const QStringList& paths)
{
    loadingStart();
    const int n = paths.size();
    int errors = 0;
    for (int k = 1; k <= n; ++k) {
        // With four files the steps are 25, 50, 75 and 100. Counting from 1 lets the last file
        // reach 100 and makes k usable in the text; the path is therefore at k - 1.
        progressStep(this, loadingBar, int((100.0f / float(n)) * float(k)));
        loadingBar->setFormat(tr("Import en cours: %1 / %2").arg(k).arg(n));
        QApplication::processEvents();
        // The local user id is signed. A negative one is raised to 0 before the conversion, as -1
        // would otherwise become 4294967295.
        if (!sqlTools->loadficheUser(company->idCloud, uint(qMax(0, user->idUtilisateur)),
                                     user->idCloud, company->nom, paths.at(k - 1), false))
            ++errors;
    }
    // The overlay is closed before the error box, so that the box does not open over a running
    // progress display.
    loadingStop();
    if (errors > 0) {
        messages->addMessageWarning(tr("%1 fiche(s) n'a(ont) pas pu étre importée(s) (causes "
                                       "possibles : utilisation de caractères "
                                       "spéciaux dans le nom de dossier ou le nom de fichier, "
                                       "problème de droit en lecture, fiche "
                                       "corrompue, mise à jour logiciel à effectuer).")
                                        .arg(errors),
                                    2);
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur"));
        box.setText(tr("Erreur lors de l'import de la ou des fiches.") + QStringLiteral(" ")
                    + tr("Causes possibles :\n\t- Utilisation de caractères spéciaux dans le nom "
                         "de dossier ou le "
                         "nom de fichier\n\t- Problème de droit en lecture\n\t- Fiche "
                         "corrompue\n\t- Mise à jour "
                         "logiciel à effectuer"));
        box.exec();
    }
    qDebug() << "nb erorrs " << errors;
    // Runs after errors too, since other files of the same run may have been imported.
    build_fiche_list(QString());
    return errors;
}

void Hueward::offshore_import()
{
    // Creates the folder when it does not exist yet, so that the dialog can open in it. An
    // existing folder is left as it is.
    QDir().mkpath(fiche::Import_Export_PATH);
    QFileDialog dialog(this);
    dialog.setDirectory(fiche::Import_Export_PATH);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(tr("Chromalyne files (*.file-user-TOVIK)"));
    if (!dialog.exec())
        return;
    const QStringList files = dialog.selectedFiles();
    if (!files.isEmpty())
        importFicheFiles(files);
}

// Accepts a drag that carries URLs, whatever their type; the extension is tested in dropEvent. Qt
// sends neither moves nor the drop to a widget that refuses the enter event.
void Hueward::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void Hueward::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void Hueward::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls()) {
        // A URL that is not a local file gives an empty path and fails the extension test, so a
        // dragged web link is ignored.
        const QString path = url.toLocalFile();
        // Upper and lower case must match exactly. Other files in the same drop are passed over
        // without a message.
        if (path.endsWith(kRecordExtension, Qt::CaseSensitive))
            files << path;
    }
    if (!files.isEmpty())
        importFicheFiles(files);
}

// Runs in stages: check the cloud ids, read the exportable records, let the user tick some, ask
// for a folder, then write one file per ticked record. Leaving at an earlier stage writes no
// record file.
void Hueward::offshore_export()
{
    if (!cloudIdUsable(company->idCloud) || !cloudIdUsable(user->idCloud)) {
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur"));
        box.setText(tr("Fonction d'export momentanément indisponible."));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return;
    }

    // Lives on the stack and owns the scroll area and the buttons. They outlast exec(), so their
    // checked state can still be read afterwards, and they go when the function returns.
    QDialog dialog;
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/export-icon.png")));
    dialog.setWindowTitle(tr("Veuillez sélectionner les fiches à exporter"));
    dialog.resize(700, 700);
    dialog.setMinimumWidth(400);
    dialog.setMinimumHeight(600);
    dialog.setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                          | Qt::WindowCloseButtonHint);
    dialog.setStyleSheet(QStringLiteral("background: rgb(93,93,93); color: white;"));
    auto* layout = new QVBoxLayout(&dialog);

    QSqlQuery rows = sqlTools->selectFicheExportableFromUser(user->idCloud, company->idCloud);
    // Rows are kept in query order: a checked button finds its row by its position.
    struct Row
    {
        uint idFiche;
        int avancement;
        QString nom;
        QString prenom;
        uint idUser;
        // The first 15 columns as read, used for the button texts. The typed fields above serve
        // the export itself.
        QVariantList columns;
    };
    QList<Row> records;
    while (rows.next()) {
        QVariantList columns;
        // The highest column used is 14, the user id. Using a further column means raising this
        // limit, as at() on a missing position is an error.
        for (int c = 0; c < 15; ++c)
            columns << rows.value(c);
        records.append({rows.value(0).toUInt(), rows.value(1).toInt(), rows.value(2).toString(),
                        rows.value(5).toString(), rows.value(14).toUInt(), columns});
    }
    if (records.isEmpty()) {
        qmessageboxx box;
        box.setWindowTitle(tr("Export"));
        box.setText(tr("Aucune fiche n'est disponible à l'export."));
        box.exec();
        return;
    }

    auto* scroll = new QScrollArea(&dialog);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* flow = new FlowLayout(inner);
    flow->setSizeConstraint(QLayout::SetMinimumSize);
    scroll->setWidget(inner);
    layout->addWidget(scroll);

    QList<QCommandLinkButton*> buttons;
    // There must be one button for each record: skipping one here would pair the later buttons
    // with the wrong records in the export loop.
    for (const Row& row : qAsConst(records)) {
        const QVariantList& v = row.columns;
        auto* b = new QCommandLinkButton(inner);
        b->setCheckable(true);
        b->setFixedSize(200, 120);
        b->setFlat(false);
        b->setStyleSheet(QStringLiteral("QPushButton {font: Gotham 75 9pt; background-color: "
                                        "rgb(230,230,230); color: black; border-width: "
                                        "1px; border-style: outset} QPushButton::checked "
                                        "{background: rgb(112,179,211); color: white; "
                                        "border-style: inset;}"));
        // The padlock marks a record whose avancement is 1 or more.
        b->setIcon(QIcon(v.at(1).toInt() >= 1 ? QStringLiteral(":/Icon/icon/cadenas.png")
                                              : QStringLiteral(":/Icon/icon/null.png")));
        const QString id = QString::number(v.at(0).toUInt());
        b->setText(tr("Fiche : ") + id);
        b->setObjectName(id);
        // Names the other company: when column 10 is our own company the name is in column 7,
        // otherwise in column 6.
        const QString partner =
            v.at(10).toUInt() == company->idCloud ? v.at(7).toString() : v.at(6).toString();
        QDateTime created = v.at(4).toDateTime();
        // Marks the stored time as UTC, so that toLocalTime below really converts it. At UTC+1,
        // 23:30 is shown as 00:30 of the next day.
        created.setTimeSpec(Qt::UTC);
        QString description = tr("Patient : ") + v.at(2).toString() + QStringLiteral(" ")
                              + v.at(5).toString() + QStringLiteral("\n");
        if (!partner.isEmpty())
            description += tr("Avec : ") + partner + QStringLiteral("\n");
        description += tr("Créée le : ")
                       + created.toLocalTime().toString(Tovik_Globals::DATE_FORMAT
                                                        + QStringLiteral(" - hh:mm"));
        b->setDescription(description);
        flow->addWidget(b);
        buttons << b;
    }

    auto* openAfter = new QCheckBox(tr("Ouvrir le dossier après export."), &dialog);
    layout->addWidget(openAfter);
    auto* exportButton = new QPushButton(tr("Exporter"), &dialog);
    exportButton->setIcon(QIcon(QStringLiteral(":/Icon/icon/icon-hw.png")));
    exportButton->setIconSize(QSize(40, 40));
    // Only this button accepts the dialog. Closing the window counts as a cancel, and nothing is
    // exported.
    connect(exportButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(exportButton);

    if (dialog.exec() != QDialog::Accepted)
        return;

    QDir().mkpath(fiche::Import_Export_PATH);
    int n = 0;
    // Counted before the folder is asked for: with nothing ticked there is no reason to ask, and n
    // divides the progress below.
    for (QCommandLinkButton* b : qAsConst(buttons))
        n += b->isChecked() ? 1 : 0;
    if (n == 0)
        return;
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Ouvrir"), fiche::Import_Export_PATH, QFileDialog::DontResolveSymlinks);
    // A cancelled folder dialog gives an empty string.
    if (folder.isEmpty())
        return;

    loadingStart();
    int done = 0;
    QList<uint> failed;
    for (int i = 0; i < buttons.size(); ++i) {
        if (!buttons.at(i)->isChecked())
            continue;
        ++done;
        // done counts the ticked records, not the position in the list, so with four ticked the
        // third one shows 75 wherever it stands.
        progressStep(this, loadingBar, int(float(done) * (100.0f / float(n))));
        loadingBar->setFormat(tr("Export en cours: %1 / %2").arg(done).arg(n));
        QApplication::processEvents();
        const Row& r = records.at(i);
        const QString label = r.prenom + QStringLiteral(" ") + r.nom + QStringLiteral(" ")
                              + QDateTime::currentDateTimeUtc().date().toString(Qt::TextDate);
        // A record that fails is remembered by its id and the loop goes on. The box after the loop
        // names all of them at once.
        if (!sqlTools->saveficheUser(folder, r.idUser, r.idFiche, r.avancement, label))
            failed << r.idFiche;
    }
    loadingStop();

    if (!failed.isEmpty()) {
        QStringList ids;
        for (uint id : qAsConst(failed))
            ids << QString::number(id);
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur"));
        box.setText(
            tr("Erreur lors de l'export de la ou des fiches suivantes :") + QStringLiteral("\n\t")
            + ids.join(QLatin1Char(' ')) + QStringLiteral("\n")
            + tr("Causes possibles :\n\t- Utilisation de caractères spéciaux dans le nom de "
                 "dossier (pour "
                 "informations, concernant le nom du fichier, les caractères non alpha numériques "
                 "ont été "
                 "automatiquement remplacés)\n\t- Problème de droit en écriture\n\t- Espace disque "
                 "insuffisant"));
        box.exec();
    }
    // done counts the records tried, so the folder also opens when some of them failed.
    if (done > 0 && openAfter->isChecked())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder + QStringLiteral("/")));
}
