/*
 * Runs a search window in which a result list and a map show the same labs. Moving the map queries
 * by its bounds, the name field queries by text; both routes empty the list and the markers, then
 * addRows() fills the two from one result. A click on a row or on a marker ends in laboSelected(),
 * which shows the lab's web page and selects its marker. Adding goes through addLab(), which
 * announces the lab with selectCloudCol() and closes the window. The lab id ties row and marker
 * together.
 */
#include "market.h"

#include "labs_init.h"
#include "labwebpage.h"
#include "mapapi.h"
#include "marketitem.h"
#include "scriptliteral.h"

#include <lineedit_qy.h>
#include <qmessageboxx.h>
#include <societe.h>
#include <sql_tools.h>
#include <utilisateur.h>

#include <QCloseEvent>
#include <QColor>
#include <QCompleter>
#include <QDebug>
#include <QDockWidget>
#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

const char* const WINDOW_STYLE = "QWidget {background: rgb(93,93,93); color: white;}"
                                 "QDockWidget::title {background: rgb(93,93,93); text-align: "
                                 "center; border: 1px outset rgb(43,43,43);}"
                                 "QLineEdit {background: white; color: black;}";

QDockWidget* makeDock(const QString& name, const QString& title, QWidget* parent)
{
    auto* dock = new QDockWidget(title, parent);
    dock->setObjectName(name);
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    return dock;
}

QPushButton* arrowButton(const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setIcon(QIcon(QStringLiteral(":/Icon/icon/suivant.png")));
    return b;
}

} // namespace

market::market(SQL_tools* sql, societe* soc, utilisateur* user, QStringList collaborators,
               QWidget* parent)
    : QMainWindow(parent)
    , m_sql(sql)
    , m_societe(soc)
    , m_user(user)
    , m_collaborators(collaborators)
{
    buildForm();

    m_map = new mapApi(soc);
    m_map->setClickToFind(false);
    // The view goes into its dock before its page loads: a web view moved to another window
    // while its first page starts may never show it.
    dockCarte->setWidget(m_map->getWebView());
    m_map->drawMap();

    mWebView->setAcceptDrops(false);
    mWebView->setContextMenuPolicy(Qt::NoContextMenu);
    showLogo();

    editAutreAdresse->setCompleter(m_map->getRueCompleter());

    connect(mlistRes, &QListWidget::itemClicked, this, &market::laboSelected);
    connect(mlistRes, &QListWidget::itemDoubleClicked, this, &market::itemSelected);
    connect(m_map, &mapApi::mapBoundsChanged, this, &market::mapBoundsChanged,
            Qt::UniqueConnection);
    connect(m_map, &mapApi::markerClicked, this, &market::laboSelectedWithMapClick);
    // Once the map is loaded, a simulated click runs the slots wired to the button below, so the
    // window opens on the company's own surroundings with empty fields.
    connect(m_map, &mapApi::mapLoaded, butMonAdresse, &QPushButton::click);
    QCompleter* completer = m_map->getRueCompleter();
    connect(completer, QOverload<const QString&>::of(&QCompleter::activated), m_map,
            &mapApi::findAndSetMapCustomAdresse);
    connect(completer, QOverload<const QString&>::of(&QCompleter::activated), this,
            &market::enableButAutreAdresse);
    // Entering one search field empties the other and drops the current results, so the labs shown
    // belong to one search at a time.
    connect(editText, &lineEdit_QY::focussOn, this, &market::clearLoboratoriesMapAndList);
    connect(editText, &QLineEdit::textChanged, this, &market::editTextChanged);
    connect(editText, &lineEdit_QY::focussOn, this, &market::disableButAutreAdresse);
    connect(editText, &lineEdit_QY::focussOn, editAutreAdresse, &QLineEdit::clear);
    connect(editText, &lineEdit_QY::focussed, this, &market::textFindMode);
    connect(editText, &QLineEdit::returnPressed, this, &market::findWithUserInput);
    connect(editAutreAdresse, &lineEdit_QY::focussOn, this, &market::clearLoboratoriesMapAndList);
    connect(editAutreAdresse, &lineEdit_QY::focussOn, editText, &QLineEdit::clear);
    connect(editAutreAdresse, &QLineEdit::textChanged, this, &market::disableButAutreAdresse);
    // textEdited comes from typing only, textChanged also from clear() and setText(). Address
    // suggestions are thus requested for typed text, while the button follows any change.
    connect(editAutreAdresse, &QLineEdit::textEdited, m_map, &mapApi::rue_geoloc);
    connect(butMonAdresse, &QPushButton::clicked, this, &market::clearLoboratoriesMapAndList);
    connect(butMonAdresse, &QPushButton::clicked, this, &market::clickRadioMonAdresse);
    connect(butMonAdresse, &QPushButton::clicked, editAutreAdresse, &QLineEdit::clear);
    connect(butMonAdresse, &QPushButton::clicked, editText, &QLineEdit::clear);
    connect(butMonAdresse, &QPushButton::clicked, this, &market::disableButAutreAdresse);
    connect(butAutreAdresse, &QPushButton::clicked, this,
            QOverload<>::of(&market::findAndSetMapCustomAdresse));
    connect(butText, &QPushButton::clicked, this, &market::findWithUserInput);
    connect(pbAddContact, &QPushButton::clicked, this, &market::addSelectedLab);
}

market::~market()
{
    // The form's widgets go after this body: their last signals (focus lost, text cleared)
    // must not reach a window that is half destroyed.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    if (m_map)
        QObject::disconnect(m_map, nullptr, this, nullptr);
    // The map object deletes its web view, which leaves dockCarte with it.
    delete m_map;
    m_map = nullptr;
    // closeEvent() emits quit() too, so a window that is closed and deleted later reports it
    // twice.
    emit quit();
}

void market::buildForm()
{
    chromalyneLabsInitResources();
    setObjectName(QStringLiteral("market"));
    resize(1024, 700);
    setMinimumSize(1024, 700);
    setWindowModality(Qt::ApplicationModal);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks
                   | QMainWindow::AllowTabbedDocks);
    setWindowTitle(tr("Recherche laboratoire"));
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/LOGO CHROMALYNE SOFT version b blanche.png")));
    setStyleSheet(QString::fromLatin1(WINDOW_STYLE));
    // Without a central widget the four docks share the whole window. takeCentralWidget() gives
    // null when none is set, which delete accepts.
    delete takeCentralWidget();

    dockRecherche = makeDock(QStringLiteral("dockRecherche"), tr("Recherche"), this);
    dockRecherche->setFixedWidth(350);
    dockRecherche->setMinimumHeight(122);
    dockRecherche->setMaximumHeight(150);
    auto* search = new QWidget(dockRecherche);
    auto* grid = new QGridLayout(search);
    labelMonAdresse = new QLabel(search);
    labelMonAdresse->setObjectName(QStringLiteral("labelMonAdresse"));
    labelMonAdresse->setFixedSize(25, 25);
    labelMonAdresse->setPixmap(QPixmap(QStringLiteral(":/Icon/icon/cibleMarket.png")));
    labelMonAdresse->setScaledContents(true);
    editMonAdresse = new QLabel(tr("Autour de moi"), search);
    editMonAdresse->setObjectName(QStringLiteral("editMonAdresse"));
    butMonAdresse = arrowButton(QStringLiteral("butMonAdresse"), search);
    labelAutreAdresse = new QLabel(tr("Autre adresse :"), search);
    labelAutreAdresse->setObjectName(QStringLiteral("labelAutreAdresse"));
    editAutreAdresse = new lineEdit_QY(search);
    editAutreAdresse->setObjectName(QStringLiteral("editAutreAdresse"));
    editAutreAdresse->setPlaceholderText(tr("Rue, Ville, Pays ..."));
    butAutreAdresse = arrowButton(QStringLiteral("butAutreAdresse"), search);
    butAutreAdresse->setEnabled(false);
    labelText = new QLabel(tr("Nom laboratoire :"), search);
    labelText->setObjectName(QStringLiteral("labelText"));
    editText = new lineEdit_QY(search);
    editText->setObjectName(QStringLiteral("editText"));
    butText = arrowButton(QStringLiteral("butText"), search);
    butText->setEnabled(false);
    grid->addWidget(labelMonAdresse, 0, 0);
    grid->addWidget(editMonAdresse, 0, 1);
    grid->addWidget(butMonAdresse, 0, 2);
    grid->addWidget(labelAutreAdresse, 1, 0);
    grid->addWidget(editAutreAdresse, 1, 1);
    grid->addWidget(butAutreAdresse, 1, 2);
    grid->addWidget(labelText, 2, 0);
    grid->addWidget(editText, 2, 1);
    grid->addWidget(butText, 2, 2);
    dockRecherche->setWidget(search);

    dockResultat = makeDock(QStringLiteral("dockResultat"), tr("Résultat(s)"), this);
    dockResultat->setFixedWidth(350);
    dockResultat->setMinimumHeight(134);
    dockResultat->setMaximumHeight(524287);
    auto* results = new QWidget(dockResultat);
    auto* column = new QVBoxLayout(results);
    mlistRes = new QListWidget(results);
    mlistRes->setObjectName(QStringLiteral("mlistRes"));
    mlistRes->setSpacing(2);
    mlistRes->setStyleSheet(
        QStringLiteral("QListWidget::item:selected {background: rgb(112, 179, 211);}"));
    pbAddContact = new QPushButton(tr("Ajouter"), results);
    pbAddContact->setObjectName(QStringLiteral("pbAddContact"));
    pbAddContact->setEnabled(false);
    pbAddContact->setStyleSheet(QStringLiteral("QPushButton:disabled {color: grey}"));
    column->addWidget(mlistRes);
    column->addWidget(pbAddContact);
    dockResultat->setWidget(results);

    dockVue = makeDock(QStringLiteral("dockVue"), tr("Page internet"), this);
    mWebView = new QWebEngineView(dockVue);
    mWebView->setObjectName(QStringLiteral("mWebView"));
    mWebView->setMinimumSize(350, 250);
    // The page is a child of the view and goes with it. showLogo() and laboSelected() find it
    // again by a cast of mWebView->page(), and skip the site and colour when it is of another
    // type.
    mWebView->setPage(new LabWebPage(mWebView));
    dockVue->setWidget(mWebView);

    dockCarte = makeDock(QStringLiteral("dockCarte"), tr("Carte"), this);

    addDockWidget(Qt::LeftDockWidgetArea, dockRecherche);
    addDockWidget(Qt::LeftDockWidgetArea, dockResultat);
    addDockWidget(Qt::RightDockWidgetArea, dockVue);
    addDockWidget(Qt::RightDockWidgetArea, dockCarte);
}

// Returns an HTML fragment with one picture whose onerror handler swaps in the copy embedded as a
// data URL. The handler removes itself first: if the copy fails as well, for instance because the
// resource could not be opened and nothing was embedded, it does not run again and again.
QString market::logoPage()
{
    QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    const QString host =
        settings.value(QStringLiteral("objectStore/host"), QStringLiteral("storage.googleapis.com"))
            .toString();
    const QString src =
        QStringLiteral("https://%1/download_software/LOGO_CHROMALYNE_BLANC-TRANS.png").arg(host);
    // The store's copy may be out of reach (no network, a certificate the web view does not
    // trust): the program's own copy then takes its place rather than a broken picture.
    QString shipped;
    QFile copy(QString::fromLatin1(SHIPPED_LOGO));
    if (copy.open(QIODevice::ReadOnly))
        shipped = QStringLiteral("data:image/png;base64,")
                  + QString::fromLatin1(copy.readAll().toBase64());
    // arg() fills both places in one pass, so a "%2" inside the address is left alone. The address
    // is escaped for its double-quoted attribute; base64 holds no quotes and can stand between the
    // single ones.
    return QStringLiteral(
               "<img style=\"display:block; margin-left:auto; margin-right:auto; height:90%; "
               "vertical-align:middle\" src=\"%1\" onerror=\"this.onerror=null; this.src='%2'\">")
        .arg(ScriptLiteral::htmlEscaped(src), shipped);
}

void market::showLogo()
{
    if (auto* page = qobject_cast<LabWebPage*>(mWebView->page())) {
        // The site is set before the content is loaded, here and in laboSelected(), so the page
        // has it when the navigation starts.
        page->setSite(QUrl());
        // The logo is white: it stands on the window's grey.
        page->setBackgroundColor(QColor(93, 93, 93));
    }
    mWebView->setHtml(logoPage(), QUrl());
}

void market::closeEvent(QCloseEvent* event)
{
    // The base class decides first; an ignored close leaves the window open and must not report
    // quit().
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit quit();
}

void market::mapBoundsChanged(float SWlat, float SWlon, float NElat, float NElon)
{
    // The query runs before anything is cleared, so the old labs stay in place until its result is
    // there. The logo returns because the selected lab's row is about to go.
    const QMap<QString, QVariantList> result =
        m_sql->market_getSocieteInBounds(SWlat, SWlon, NElat, NElon, m_collaborators);
    showLogo();
    m_map->removeAllMapMarkers();
    mlistRes->clear();
    addRows(result);
}

void market::findWithUserInput()
{
    QString text = editText->text();
    if (text.isEmpty())
        return;
    // A name of 130 characters is cut to its first 100. Unlike the search by bounds, this one
    // leaves the web view as it is.
    text.truncate(MAX_NAME_QUERY);
    const QMap<QString, QVariantList> result = m_sql->findListSocieteCloud(text, m_collaborators);
    m_map->removeAllMapMarkers();
    mlistRes->clear();
    addRows(result);
}

// The result is stored by column: each name maps to a list with one value per lab. Row i gathers
// value i of every column, so {idSocieteCloud: [7, 9], nom: ["A", "B"]} gives the rows {7, "A"}
// and {9, "B"}. The id column sets the count: without it nothing is added, and a shorter column
// yields an invalid, hence empty, value.
void market::addRows(const QMap<QString, QVariantList>& result)
{
    const int rows = result.value(QStringLiteral("idSocieteCloud")).size();
    for (int i = 0; i < rows; ++i) {
        QMap<QString, QVariant> row;
        for (auto it = result.cbegin(); it != result.cend(); ++it)
            row.insert(it.key(), it.value().value(i));
        auto text = [&row](const char* column) {
            return row.value(QLatin1String(column)).toString();
        };
        const QString itemText = text("nom") + QLatin1Char('\n') + text("complement_nom")
                                 + QLatin1Char('\n') + text("adresse") + QLatin1Char('\n')
                                 + text("code_postal") + QLatin1Char(' ') + text("ville");
        // The list owns the item from addItem() on, so mlistRes->clear() deletes it and pointers
        // to rows end there.
        auto* item = new marketItem(itemText, row);
        mlistRes->addItem(item);
        // The item holds millionths of a degree as integers: 48856600 becomes 48.8566. The divisor
        // must stay a floating-point number, since integer division would give 48.
        const float lat = float(item->lat / 1000000.0);
        const float lon = float(item->lon / 1000000.0);
        m_map->addMapMarker(QPointF(lat, lon), item->nom, item->complement_nom, item->description,
                            QString::number(item->idSocieteCloud),
                            item->adresse + QLatin1Char(' ') + item->code_postal + QLatin1Char(' ')
                                + item->ville);
    }
}

void market::laboSelectedWithMapClick(uint id)
{
    // setCurrentItem() emits no itemClicked, so laboSelected() is called directly. The row is
    // highlighted afterwards, and an id without a row changes nothing.
    for (int i = 0; i < mlistRes->count(); ++i) {
        auto* item = dynamic_cast<marketItem*>(mlistRes->item(i));
        if (item && item->idSocieteCloud == id) {
            laboSelected(item);
            mlistRes->setCurrentItem(item);
        }
    }
}

void market::laboSelected(QListWidgetItem* mItem)
{
    // Items are no QObjects, so a dynamic_cast tells a lab row from any other; a null pointer
    // fails it too.
    auto* item = dynamic_cast<marketItem*>(mItem);
    if (!item)
        return;
    const QString address = item->marketUrl;
    const QUrl url(address, QUrl::TolerantMode);
    if (!address.isEmpty() && address != QLatin1String("http://")
        && address != QLatin1String("https://") && LabWebPage::isWebAddress(url)) {
        if (auto* page = qobject_cast<LabWebPage*>(mWebView->page())) {
            page->setSite(url);
            // White replaces the grey set for the logo, which would show through on sites that set
            // no background.
            page->setBackgroundColor(Qt::white);
        }
        mWebView->load(url);
    } else {
        showLogo();
    }
    mWebView->show();
    m_map->selectMarkerWithIdCloud(QString::number(item->idSocieteCloud));
    pbAddContact->setEnabled(true);
}

void market::clickRadioMonAdresse()
{
    m_map->centerMapToMyAddress();
}

void market::textFindMode(bool b)
{
    // While the name search is on, a bounds change would call mapBoundsChanged() and overwrite the
    // labs found by name, so the link is cut. A call with false restores it. UniqueConnection
    // keeps a repeated false from adding a second link, which would run the query twice per move.
    if (b) {
        disconnect(m_map, &mapApi::mapBoundsChanged, this, &market::mapBoundsChanged);
        m_map->removeAllMapMarkers();
    } else {
        connect(m_map, &mapApi::mapBoundsChanged, this, &market::mapBoundsChanged,
                Qt::UniqueConnection);
    }
}

void market::clearLoboratoriesMapAndList()
{
    m_map->removeAllMapMarkers();
    mlistRes->clear();
}

void market::itemSelected(QListWidgetItem* tmpIndex)
{
    addLab(tmpIndex);
}

void market::addSelectedLab()
{
    const QList<QListWidgetItem*> selected = mlistRes->selectedItems();
    // pbAddContact stays enabled after the list has been emptied, so a click may find nothing
    // selected.
    if (selected.isEmpty())
        return;
    addLab(selected.first());
}

void market::addLab(QListWidgetItem* tmp)
{
    auto* item = dynamic_cast<marketItem*>(tmp);
    if (!item || item->idSocieteCloud == marketItem::NO_LAB)
        return;
    const uint id = item->idSocieteCloud;
    // Without a user, or with an id of 0 or less, 0 is sent. A plain conversion would turn -1 into
    // 4294967295.
    const uint userId = m_user && m_user->idUtilisateur > 0 ? uint(m_user->idUtilisateur) : 0;
    if (!m_sql->addContactCloud(userId, id)) {
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur"));
        box.setText(
            tr("Impossible d'ajouter ce laboratoire à vos contacts. Veuillez vérifier votre "
               "connexion internet et réessayer."));
        box.exec();
        return;
    }
    // Emitted before close(), so receivers learn the lab before quit() is reported.
    emit selectCloudCol(id);
    close();
}

void market::enableButAutreAdresse()
{
    butAutreAdresse->setEnabled(true);
}

void market::disableButAutreAdresse()
{
    butAutreAdresse->setEnabled(false);
}

void market::findAndSetMapCustomAdresse()
{
    m_map->findAndSetMapCustomAdresse(editAutreAdresse->text());
}

void market::editTextChanged(QString txt)
{
    butText->setEnabled(!txt.isEmpty());
}
