// The list of the logged user's cases in progress: pages of at most pageSize tiles, the page
// selector and the two search boxes.
#include "hueward.h"

#include "fichebutton.h"
#include "hueward_form.h"

#include "fiche.h"
#include "flowlayout.h"
#include "messenger.h"
#include "societe.h"
#include "sql_tools.h"
#include "tovik_globals.h"
#include "utilisateur.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QGraphicsBlurEffect>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTimer>
#include <QVariant>

namespace {

const char* const ICON_EMPTY = ":/Icon/icon/null.png";
const char* const ICON_CLOUD = ":/Icon/icon/cloud.png";
const char* const ICON_UPLOAD = ":/Icon/icon/upload.png";
const char* const ICON_PADLOCK = ":/Icon/icon/cadenas.png";
const char* const ICON_CLOUD1 = ":/Icon/icon/cloud1.png";
const char* const ICON_CLOUD2 = ":/Icon/icon/cloud2.png";
const char* const ICON_CLOUD3 = ":/Icon/icon/cloud3.png";

// The state icons are decoded once, not for every tile of every page.
QIcon icon(const char* path)
{
    // The key is the pointer, not the text it points to, so a hit depends on callers passing the
    // ICON_ constants above. An equal path stored at another address would be decoded again under
    // a second entry.
    static QHash<const char*, QIcon> cache;
    auto it = cache.find(path);
    if (it == cache.end())
        it = cache.insert(path, QIcon(QString::fromLatin1(path)));
    return it.value();
}

} // namespace

void Hueward::build_fiche_list(QString filter)
{
    qDebug().noquote() << "Case list rebuild asked, filter length" << filter.size();
    // A rebuild asked while a page is being built (from a box the build raised) waits for it.
    if (listsBusy) {
        // Only the latest filter is kept, so several requests made during one build end in a
        // single rebuild, started when build_fiche_cours_list finishes.
        m_rebuildPending = true;
        m_pendingFilter = filter;
        return;
    }
    // The selection holds plain pointers to tiles that the page build deletes, so it is emptied
    // before any tile goes.
    compareSelection.clear();
    ui->qpbCompareFiles->setEnabled(false);
    // The open windows are destroyed here, and the map is emptied at once so that a lookup such as
    // the one in archiveWindow cannot return a deleted window.
    qDeleteAll(openedFiches);
    openedFiches.clear();

    // Every record the page query lists is reachable: the pages are counted with the query's
    // own conditions and filter.
    user->getNumberOfFicheUser(company->idCloud);
    const uint rows = sqlTools->countFicheCoursFromUser(uint(user->idUtilisateur), filter,
                                                        user->idCloud, company->idCloud);
    // Rounds up: with a pageSize of 20, 41 rows give (41 + 19) / 20 = 3 pages, 40 rows give 2, and
    // no row gives 0, which leaves the selector empty and disabled.
    const uint pages = (rows + pageSize - 1) / pageSize;
    ui->PageficheCours->clear();
    for (uint i = 1; i <= pages; ++i)
        ui->PageficheCours->addItem(tr("Page") + QString::number(i) + QLatin1Char('/')
                                    + QString::number(pages));
    ui->PageficheCours->setEnabled(pages >= 2);

    // Pages count from 0 here but from 1 in the labels: index 0 is the entry "1/3".
    build_fiche_cours_list(filter, 0);
    // The empty filter brings back the whole archive tree and also clears searchtermine.
    buildArchiveListe(QString());
}

void Hueward::on_PageficheCours_currentIndexChanged(int index)
{
    // The filter comes from the search box, so both search slots keep searchCours up to date. An
    // emptied selector reports index -1, for which the build clears the list and stops.
    build_fiche_cours_list(ui->searchCours->text(), index);
}

void Hueward::on_searchCours_returnPressed()
{
    ui->searchtermine->setText(ui->searchCours->text());
    build_fiche_list(ui->searchCours->text());
}

void Hueward::on_searchtermine_returnPressed()
{
    // The text is copied to searchCours first: it has to survive there for later page changes,
    // since the archive rebuild clears searchtermine.
    ui->searchCours->setText(ui->searchtermine->text());
    build_fiche_list(ui->searchtermine->text());
}

void Hueward::build_fiche_cours_list(QString filter, int numPage)
{
    // The page number is not kept: a page change deferred here comes back as a full rebuild that
    // starts at the first page.
    if (listsBusy) {
        m_rebuildPending = true;
        m_pendingFilter = filter;
        return;
    }
    compareSelection.clear();
    ui->qpbCompareFiles->setEnabled(false);
    messages->deleteMessagesType(messenger::FicheTime);
    // takeAt hands over the layout item, and deleting that item does not delete its widget, so
    // both are deleted here.
    while (QLayoutItem* item = ficheCoursLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    ui->scrollAreaFicheCours->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->scrollAreaFicheCours->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // This return comes after the old tiles are removed and before listsBusy is set: the list
    // stays empty and later builds are not held back.
    if (numPage < 0 || user->idUtilisateur < 0)
        return;

    // The first list after a start: the search then finds the row pages in memory.
    if (!m_listWarmupStarted) {
        m_listWarmupStarted = true;
        m_listWarmup = sqlTools->warmCaseList();
    }
    // From here to the reset below, events may run and ask for another list, which would delete
    // tiles still being built. The loop leaves rows with continue only; a return added in between
    // would leave the flag set and defer later rebuilds for good.
    listsBusy = true;
    m_autoChanges.clear();
    m_cloudReachable = -1;
    QSqlQuery row = sqlTools->selectFicheCoursFromUser(
        uint(user->idUtilisateur), filter, user->idCloud, company->idCloud, numPage, int(pageSize));
    ui->fichewidget->setEnabled(false);
    // Some columns are found by name, but values 0, 2, 3, 5, 6 and 7 are read by position, so the
    // query must keep the order of its first eight columns.
    const int colIntensity = row.record().indexOf(QStringLiteral("isIntensityLambdas"));
    const int colCreation = row.record().indexOf(QStringLiteral("date_creation"));
    const int colAvancement = row.record().indexOf(QStringLiteral("avancement"));
    const int colSociete = row.record().indexOf(QStringLiteral("idCloudSociete"));
    const int colSend = row.record().indexOf(QStringLiteral("send"));
    const int colUser2 = row.record().indexOf(QStringLiteral("idCloudUser2"));
    while (row.next()) {
        const uint idFiche = row.value(0).toUInt();
        const int avancement = row.value(colAvancement).toInt();
        // Closed orders are not shown: no tile is made for them.
        if (avancement != 0 && avancement != 1 && avancement != 2 && avancement != 4)
            continue;
        auto* tile = new FicheButton(row.value(colIntensity).toInt() == 1);
        // In the list's widget from the start, hidden until shown: its style sheet then styles
        // it once, when it is first shown, not again when the layout takes it.
        tile->setParent(ui->scrollAreaWidgetContentscours);
        tile->setFicheId(idFiche);
        tile->setContextMenuPolicy(Qt::CustomContextMenu);
        tile->setFixedSize(FicheButton::WIDTH, FicheButton::HEIGHT);
        connect(tile, &QWidget::customContextMenuRequested, this, &Hueward::ShowContextMenu);
        connect(tile, &FicheButton::compareToggled, this, &Hueward::onCompareButtonToggled);
        // The icon chosen here is a first value: the switch below replaces it for states 0 and 1,
        // and for state 2 when send and user2 are both non-zero. The blur stays in each case.
        const bool transferring = downloadList.contains(idFiche);
        if (transferring) {
            tile->setGraphicsEffect(new QGraphicsBlurEffect(tile));
            tile->setIcon(icon(ICON_UPLOAD));
        } else {
            tile->setIcon(icon(row.value(3).toUInt() > 0 ? ICON_CLOUD : ICON_EMPTY));
        }
        tile->setText(tr("Fiche : ") + QString::number(idFiche));
        tile->setAccessibleName(QString::number(idFiche));

        const uint rowSociete = row.value(colSociete).toUInt();
        // The name shown is the other side's: column 7 when the row belongs to the logged company,
        // column 6 otherwise.
        const QString other =
            rowSociete == company->idCloud ? row.value(7).toString() : row.value(6).toString();
        QDateTime created = row.value(colCreation).toDateTime();
        // Marks the stored time as UTC without shifting it, so that toLocalTime can convert it:
        // 12:00 in the database is shown as 14:00 where local time is UTC+2.
        created.setTimeSpec(Qt::UTC);
        QString description =
            tr("Patient : ") + row.value(2).toString() + QLatin1Char(' ') + row.value(5).toString();
        if (!other.isEmpty())
            description += QLatin1Char('\n') + tr("Avec : ") + other;
        description += QLatin1Char('\n') + tr("Créée le : ")
                       + created.toLocalTime().toString(Tovik_Globals::DATE_FORMAT
                                                        + QStringLiteral(" - hh:mm"));
        tile->setDescription(description);

        const uint send = row.value(colSend).toUInt();
        const uint user2 = row.value(colUser2).toUInt();
        tile->setAvancement(avancement, rowSociete != company->idCloud && send == 1 && user2 == 0);

        // The tile enters the layout and answers to sendId only here, once its text and state are
        // set.
        const auto showTile = [this, tile] {
            ficheCoursLayout->addWidget(tile);
            connect(tile, &FicheButton::sendId, this, &Hueward::get_id_from_fichebutton);
        };
        switch (avancement) {
        case 0:
            // Lets the interface react during a long page. Slots may run at this point, which is
            // why listsBusy is set and fichewidget is disabled.
            QApplication::processEvents();
            tile->setIcon(icon(send == 2 ? ICON_PADLOCK : ICON_EMPTY));
            showTile();
            break;
        case 1:
            // With send 0 the icon is cloud1 whatever user2 is; with send 1 it is cloud2 while
            // user2 is 0, and cloud3 once user2 is, say, 5.
            tile->setIcon(icon(send == 0 ? ICON_CLOUD1 : (user2 == 0 ? ICON_CLOUD2 : ICON_CLOUD3)));
            showTile();
            checkDeadlinesSent(tile, row);
            break;
        case 2:
            if (send != 0 && user2 != 0)
                tile->setIcon(icon(ICON_CLOUD3));
            showTile();
            checkDeadlinesShipped(tile, row);
            break;
        default:
            showTile();
            break;
        }
    }
    // Runs before listsBusy is reset, so that a rebuild asked meanwhile is deferred rather than
    // nested in this one.
    showDeadlineSummary();
    ui->fichewidget->setEnabled(true);
    listsBusy = false;
    if (m_rebuildPending) {
        m_rebuildPending = false;
        const QString pending = m_pendingFilter;
        // The zero timer starts the rebuild from the event loop, after this function and its
        // caller have returned, so build_fiche_list first gets to finish its archive list. The
        // filter is captured by value because m_pendingFilter may change before then.
        QTimer::singleShot(0, this, [this, pending] { build_fiche_list(pending); });
    }
}
