// The archive tab: the archive copy of one record, the tree (or filtered list) of the logged
// user's archived PDFs, and the opening of one of them.
#include "hueward.h"

#include "hueward_form.h"

#include "fiche.h"
#include "printer.h"
#include "qmessageboxx.h"
#include "societe.h"
#include "sql_tools.h"
#include "utilisateur.h"

#include <QColumnView>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

// The relative path of a file item, in the accessible-text role.
constexpr int kPathRole = Qt::AccessibleTextRole;

QStandardItem* readOnlyItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

} // namespace

QString Hueward::archiveMonthText(const QString& folder)
{
    bool ok = false;
    const int month = folder.toInt(&ok);
    if (!ok || month < 1 || month > 12)
        return folder;
    return QStringLiteral("%1 - %2")
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(QDate::shortMonthName(month));
}

QString Hueward::archiveRoot() const
{
    const QString base = printService ? printService->archivePath() : printer::defaultArchivePath();
    QString root = base;
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + QString::number(user ? user->idCloud : 0);
}

// The window the archive copy is printed from: the open one, else a temporary one loaded and
// built here (null when the record cannot be loaded).
fiche* Hueward::archiveWindow(uint idFiche, bool* temporary)
{
    *temporary = false;
    if (fiche* open = openedFiches.value(idFiche, nullptr))
        return open;
    fiche* f = createNewFiche();
    qDebug() << "Archive: societe" << company->idCloud << "- utilisateur" << user->idCloud;
    if (!f->connect(idFiche)) {
        delete f;
        setUiActive();
        return nullptr;
    }
    QFuture<void> job = QtConcurrent::run([f] { f->constructData(); });
    while (!job.isFinished())
        QThread::msleep(10);
    f->buildFiche();
    *temporary = true;
    return f;
}

QString Hueward::ArchiveFiche(uint idFiche)
{
    bool temporary = false;
    fiche* f = archiveWindow(idFiche, &temporary);
    QString written;
    if (f && printService)
        written = printService->Archive(f);
    if (written.isEmpty())
        qWarning() << "Archive of case" << idFiche << "not written";
    if (temporary)
        delete f;
    buildArchiveListe(QString());
    return written;
}

void Hueward::archiveRequested(uint idFiche)
{
    if (QThread::currentThread() == thread()) {
        sqlTools->archiveWritten(idFiche, ArchiveFiche(idFiche));
        return;
    }
    // The synchronisation's deletion asks from a pool thread and removes the row the archive is
    // read from as soon as this returns: it waits here until the interface thread has written
    // the archive (the interface thread processes events while it waits for such a job). Its
    // slot of the pool is lent meanwhile, so that the archive's own analysis job can start.
    QThreadPool::globalInstance()->releaseThread();
    QMetaObject::invokeMethod(
        this, [this, idFiche] { sqlTools->archiveWritten(idFiche, ArchiveFiche(idFiche)); },
        Qt::BlockingQueuedConnection);
    QThreadPool::globalInstance()->reserveThread();
}

QString Hueward::ArchiveFicheTooOld(uint idFiche, int reason)
{
    Q_UNUSED(reason)
    bool temporary = false;
    fiche* f = archiveWindow(idFiche, &temporary);
    if (!f)
        return QString();
    const QString written = printService ? printService->Archive(f) : QString();
    if (written.isEmpty()) {
        // The record stays: its window, when open, stays with it.
        qWarning() << "Archive of case" << idFiche << "not written";
        if (temporary)
            delete f;
        return QString();
    }
    const QPointer<fiche> guard(f);
    emit f->setUiInactive();
    f->closeFiche();
    if (guard)
        emit guard->setUiActive();
    // A loaded open window was taken out of openedFiches (and queued for deletion) by the close;
    // one still listed had not finished loading and stays.
    if (guard && !openedFiches.values().contains(guard.data()))
        delete guard.data();
    return written;
}

void Hueward::showArchiveError()
{
    qmessageboxx box;
    box.setWindowTitle(tr("Erreur d'archivage"));
    box.setText(tr("L'archive PDF de la fiche n'a pas pu être créée. La fiche est conservée."));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void Hueward::buildArchiveListe(QString filter)
{
    if (printService)
        printService->updateArchivePath();
    const QString root = archiveRoot();

    // The view lets go of the old model first, so that its removal repaints nothing.
    ui->archiveList->setUpdatesEnabled(false);
    ui->archiveList->setModel(nullptr);
    delete archiveModel;
    archiveModel = new QStandardItemModel();
    disconnect(ui->archiveList, &QColumnView::clicked, this, &Hueward::openArchive);

    const QDir::Filters folders = QDir::Dirs | QDir::NoDotAndDotDot;
    if (filter.isEmpty()) {
        if (!ui->searchtermine->text().isEmpty()) {
            const QSignalBlocker quiet(ui->searchtermine);
            ui->searchtermine->clear();
        }
        const QDir rootDir(root);
        for (const QString& person : rootDir.entryList(folders, QDir::NoSort)) {
            QStandardItem* top = readOnlyItem(person);
            const QDir personDir(rootDir.filePath(person));
            if (person == QLatin1String("old")) {
                for (const QString& file : personDir.entryList(QDir::Files, QDir::NoSort)) {
                    QStandardItem* item = readOnlyItem(file);
                    item->setData(QStringLiteral("/old/") + file, kPathRole);
                    top->appendRow(item);
                }
            }
            for (const QString& month : personDir.entryList(folders, QDir::NoSort)) {
                QStandardItem* monthItem = readOnlyItem(archiveMonthText(month));
                const QDir monthDir(personDir.filePath(month));
                for (const QString& file : monthDir.entryList(QDir::Files, QDir::NoSort)) {
                    QStandardItem* item = readOnlyItem(file);
                    item->setData(QStringLiteral("/") + person + QStringLiteral("/") + month
                                      + QStringLiteral("/") + file,
                                  kPathRole);
                    monthItem->appendRow(item);
                }
                top->appendRow(monthItem);
            }
            top->sortChildren(0, Qt::AscendingOrder);
            archiveModel->appendRow(top);
        }
    } else {
        const QStringList words = filter.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        QSet<QString> listed;
        QDirIterator it(root, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = it.fileName();
            for (const QString& word : words) {
                if (listed.contains(name) || !name.contains(word, Qt::CaseInsensitive))
                    continue;
                QStandardItem* item = readOnlyItem(name);
                item->setData(path.mid(root.size()), kPathRole);
                archiveModel->appendRow(item);
                listed.insert(name);
            }
        }
    }

    ui->archiveList->setModel(archiveModel);
    connect(ui->archiveList, &QColumnView::clicked, this, &Hueward::openArchive);
    ui->archiveList->setColumnWidths(filter.isEmpty() ? QList<int>{250, 125, 500}
                                                      : QList<int>{500, 125, 125});
    ui->archiveList->setUpdatesEnabled(true);
    ui->archiveList->show();
}

void Hueward::openArchive(QModelIndex mIntex)
{
    const QString relative = mIntex.data(kPathRole).toString();
    if (relative.isEmpty())
        return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(archiveRoot() + relative))) {
        qmessageboxx box;
        box.setIcon(QMessageBox::NoIcon);
        box.setIconPixmap(QPixmap(QStringLiteral(":/Icon/icon/annuler.png")));
        box.setWindowTitle(tr("Erreur"));
        box.setText(
            tr("Aucun logiciel prenant en charge les fichiers .pdf n'a été détecté sur votre "
               "ordinateur. Veuillez installer un logiciel adapté."));
        box.exec();
    }
}
