/*
 * Exercises a `market` window end to end with Qt Test: seeded databases on one side, a map page
 * driven by script calls on the other. The database fixture and the map service are set up once,
 * while company, user and recorded links are renewed before each test. A test first adds its labs
 * with `addLab`, then calls `open`, because the window's first listing is what it waits for. From
 * there it acts through real clicks and keys or through script in the web views, and checks the
 * list, the markers, the signals and the contact rows that result.
 */
#include "labsdbtest.h"

#include <labfixture.h>
#include <mapapi.h>
#include <market.h>
#include <marketitem.h>
#include <utilisateur.h>

#include <QDesktopServices>
#include <QListWidget>
#include <QPushButton>

#include <lineedit_qy.h>

using namespace LabsTest;
using namespace MapTest;

namespace {

// Given to the user object in `init` and used again in `contactRows`, so both must keep the same
// value for the counts to find what the window wrote.
constexpr int USER = 7;
// The company stands in Marseille; the start view at zoom 13 spans about +-0.025 degrees of
// latitude and +-0.034 of longitude around it.
constexpr int COMPANY_LAT = 43296482;
// Both coordinates are in millionths of a degree: 5369780 is 5.36978, and an offset of 1000 in
// `addLab` is 0.001 degree, well inside the start view.
constexpr int COMPANY_LON = 5369780;

} // namespace

class tst_Market : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbFixture> m_fx;
    // Members are destroyed in reverse order, so the window goes before the user and company whose
    // raw pointers it was given, and the database fixture goes last.
    MapService m_service;
    Company m_company;
    std::unique_ptr<utilisateur> m_user;
    std::unique_ptr<market> m_window;
    // Addresses handed to the desktop instead of being shown in the window; emptied before each
    // test so that counts start at zero.
    QList<QUrl> m_outside;

    // Offsets are counted from the company's position. A higher rank places the lab earlier in the
    // list. Returns the cloud id, by which markers, signals and contact rows identify the lab.
    uint addLab(const QString& login, int dLat, int dLon, int rank, const QVariantMap& more = {})
    {
        QVariantMap row{{"lat", COMPANY_LAT + dLat}, {"lon", COMPANY_LON + dLon}, {"rank", rank}};
        // Entries in `more` are written last and replace defaults of the same key, so a test can
        // override even the position or the rank.
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            row[it.key()] = it.value();
        return LabFixture::addCloudCompany(*m_fx, login, row);
    }
    // Opens the window and waits for its first listing.
    bool open(const QStringList& collaborators = {}, int expectedRows = -1)
    {
        m_window = std::make_unique<market>(m_company.sql.get(), m_company.soc.get(), m_user.get(), collaborators);
        m_window->show();
        // Keyboard focus needs an active window; without this the tests that wait for `hasFocus()`
        // could not go on.
        m_window->activateWindow();
        // Loading the map gets its own limit of 60 seconds, and a timeout logs the page state,
        // since a bare false would not tell why.
        if (!waitUntil([&] { return m_window->map()->isMapLoaded(); }, 60000)) {
            qWarning().noquote() << "map not loaded:" << pageState(mapView());
            return false;
        }
        // A negative count skips the wait for rows, and the window is then ready as soon as its
        // map has loaded.
        if (expectedRows >= 0)
            return waitUntil([&] { return m_window->resultList()->count() == expectedRows; });
        return true;
    }
    QWebEngineView* mapView() { return m_window->map()->getWebView(); }
    template <typename T>
    T* child(const char* name)
    {
        // Finds by object name and type together and gives null when either differs, so the names
        // used in the tests must follow those set in the window.
        return m_window->findChild<T*>(QLatin1String(name));
    }
    marketItem* row(int i) { return dynamic_cast<marketItem*>(m_window->resultList()->item(i)); }
    QStringList names()
    {
        QStringList out;
        for (int i = 0; i < m_window->resultList()->count(); ++i)
            out << row(i)->nom;
        return out;
    }
    void clickRow(int i, bool twice = false)
    {
        QListWidget* list = m_window->resultList();
        // `visualItemRect` gives viewport coordinates, so the row has to be scrolled into view
        // first or the click would land outside the visible list.
        list->scrollToItem(list->item(i));
        const QPoint at = list->visualItemRect(list->item(i)).center();
        if (twice) {
            // A plain click goes ahead of the double click, the order in which a mouse delivers
            // them.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        }
    }
    // Counts in the local database for this user only: 1 means the lab was added exactly once, 0
    // that nothing was written.
    int contactRows(uint idCloud)
    {
        return m_fx
            ->scalarLocal("SELECT COUNT(*) FROM contact WHERE IdUser = ? AND contactIdCloud = ?", {USER, idCloud})
            .toInt();
    }

public slots:
    // `QDesktopServices` calls this by its name, so it must remain a slot taking one `QUrl`. It
    // stays out of the private slots, where Qt Test looks for test functions.
    void openOutside(const QUrl& url) { m_outside << url; }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<DbFixture>();
        QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        QVERIFY2(warmUpWebEngine(), "the web engine did not show a first page");
        // From here on, http and https addresses given to `QDesktopServices` end up in `m_outside`
        // and no browser starts.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openOutside");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openOutside");
    }

    // Runs before each test and before each data row of `labWebPage`. The user is built on the
    // company's connection, so seeding has to come first.
    void init()
    {
        DB_REQUIRE_CLOUD(*m_fx);
        QVERIFY(m_company.seed(*m_fx, {{"rawAdresseData", "<type>street_address</type>"},
                                       {"lat", COMPANY_LAT},
                                       {"lon", COMPANY_LON},
                                       {"ville", "Marseille"}}));
        m_user = std::make_unique<utilisateur>(m_company.sql.get());
        m_user->idUtilisateur = USER;
        m_outside.clear();
        // The logo page's picture is asked of the object store: here the stand-in's HTTPS port.
        setSetting(QStringLiteral("objectStore/host"), QUrl(m_service.httpsBase()).authority());
    }

    void cleanup()
    {
        // The window holds raw pointers to the user and to the company's objects, so it must go
        // before the user does.
        m_window.reset();
        m_user.reset();
    }

    void opensOnTheLabsAroundTheCompany()
    {
        // Spreads 105 labs on a grid at most 0.009 degree north and 0.010 degree east of the
        // company, all within the start view. Lab 105, for instance, lies at +0.005 and +0.010.
        for (int i = 1; i <= 105; ++i)
            addLab(QStringLiteral("lab%1").arg(i), (i % 10) * 1000, (i / 10) * 1000, i,
                   {{"nom", QStringLiteral("Labo %1").arg(i, 3, 10, QLatin1Char('0'))}});
        // This lab and the next two must be left out: one lies half a degree away, one has type 0,
        // one has no address data. Their ranks above 1000 would put them at the top of the list if
        // a filter let them through.
        addLab("far", 500000, 0, 1000);
        addLab("practice", 0, 0, 1001, {{"type", "0"}});
        addLab("noaddress", 0, 0, 1002, {{"rawAdresseData", ""}});
        QVERIFY(open({}, 100));
        QStringList expected;
        // The list stops at 100 rows, highest rank first, so of ranks 1 to 105 the names run from
        // 105 down to 6 and the five lowest drop out.
        for (int i = 105; i > 5; --i)
            expected << QStringLiteral("Labo %1").arg(i, 3, 10, QLatin1Char('0'));
        QCOMPARE(names(), expected);
        // A row's text has four lines: name, name complement, street, then postcode and town. Only
        // the name was set here; the rest comes from the fixture's defaults.
        QCOMPARE(row(0)->text(), QStringLiteral("Labo 105\nCpl lab105\n1 rue lab105\n75001 Paris"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Recherche laboratoire"));
        QVERIFY(!child<QPushButton>("butAutreAdresse")->isEnabled());
        QVERIFY(!child<QPushButton>("butText")->isEnabled());
        QVERIFY(!child<QPushButton>("pbAddContact")->isEnabled());
        QVERIFY(child<lineEdit_QY>("editText")->text().isEmpty());
        QVERIFY(child<lineEdit_QY>("editAutreAdresse")->text().isEmpty());
        // One marker per lab and the company's own.
        QVERIFY(
            waitUntil([&] { return evalJsonArray(mapView(), QStringLiteral("mapService.shown()")).size() == 101; }));
        // The company's marker comes first and the labs follow in list order. Each lab marker
        // carries the cloud id as a string, which ties it back to its row.
        const QJsonArray shown = evalJsonArray(mapView(), QStringLiteral("mapService.shown()"));
        QCOMPARE(shown.first().toObject().value("title").toString(), QStringLiteral("Moi"));
        QCOMPARE(shown.at(1).toObject().value("title").toString(), QStringLiteral("Labo 105"));
        QCOMPARE(shown.at(1).toObject().value("id").toString(), QString::number(row(0)->idSocieteCloud));
    }

    void collaboratorsRestrictBothSearches()
    {
        // Has the highest rank but is not among the collaborators passed to `open`, so it would be
        // listed first if the restriction failed.
        addLab("labA", 1000, 0, 3, {{"nom", "Labo Alpha"}});
        addLab("labB", 2000, 0, 2, {{"nom", "Labo Beta"}});
        addLab("labC", 3000, 0, 1, {{"nom", "Labo Gamma"}});
        QVERIFY(open({"labB", "labC"}, 2));
        QCOMPARE(names(), QStringList({"Labo Beta", "Labo Gamma"}));
        lineEdit_QY* edit = child<lineEdit_QY>("editText");
        edit->setFocus();
        QVERIFY(waitUntil([&] { return edit->hasFocus(); }));
        // All three names contain this text, so only the collaborator list can keep Labo Alpha out
        // of the result.
        QTest::keyClicks(edit, QStringLiteral("Labo"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(names(), QStringList({"Labo Beta", "Labo Gamma"}));
    }

    void nameSearch()
    {
        // The prefix has 12 characters and 88 are added, which makes a name of exactly 100.
        const QString hundred = QStringLiteral("Laboratoire ") + QString(88, QLatin1Char('x'));
        // Lies 0.3 degree north, outside the start view, so the opening list has one row and this
        // lab can only come from a search by name.
        const uint id = addLab("longname", 300000, 0, 1, {{"nom", hundred}});
        addLab("near", 1000, 0, 5, {{"nom", "Labo Voisin"}});
        QVERIFY(open({}, 1));
        lineEdit_QY* edit = child<lineEdit_QY>("editText");
        QPushButton* go = child<QPushButton>("butText");
        edit->setFocus();
        QVERIFY(waitUntil([&] { return edit->hasFocus(); }));
        // Giving the name field the focus cleared the area results.
        QCOMPARE(m_window->resultList()->count(), 0);
        // Return on an empty field must search nothing: the list stays empty and the button off.
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(!go->isEnabled());
        QCOMPARE(m_window->resultList()->count(), 0);

        // Types 150 characters. The field keeps them all, yet the lab is still found by its
        // 100-character name, so the 50 extra ones must not spoil the match.
        QTest::keyClicks(edit, hundred + QString(50, QLatin1Char('y')));
        QCOMPARE(edit->text().size(), 150);
        QVERIFY(go->isEnabled());
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(names(), QStringList({hundred}));
        QCOMPARE(row(0)->idSocieteCloud, id);

        // While the name field has the focus, moving the map searches nothing.
        evalJs(mapView(), QStringLiteral("mapService.drag(43.28, 5.35, 43.31, 5.39); true"));
        // There is no event to wait for when nothing should happen, so a fixed pause gives an
        // unwanted search time to change the list.
        QTest::qWait(500);
        QCOMPARE(names(), QStringList({hundred}));

        // Clicking into the list takes the focus: the next move searches the area again.
        clickRow(0);
        m_window->resultList()->setFocus(Qt::MouseFocusReason); // as the click gives it on screen
        QVERIFY(waitUntil([&] { return !edit->hasFocus(); }));
        // The same bounds as before, now without focus in the name field. Labo Voisin at 43.297 is
        // inside them, while the long name at 43.596 is not.
        evalJs(mapView(), QStringLiteral("mapService.drag(43.28, 5.35, 43.31, 5.39); true"));
        QVERIFY(waitUntil([&] { return names() == QStringList({"Labo Voisin"}); }));
        edit->clear();
        QVERIFY(!go->isEnabled());
    }

    void listAndMarkersFollowEachOther()
    {
        // Quotes and a tag in the name check that it reaches the bubble as literal text, neither
        // breaking the script call nor being read as HTML.
        const uint a = addLab("labA", 1000, 0, 3, {{"nom", "Labo \"Alpha\" <b>"}});
        const uint b = addLab("labB", 2000, 0, 2, {{"nom", "Labo Beta"}, {"complement_nom", ""}});
        QVERIFY(open({}, 2));
        // An empty complement keeps its line, hence the two line breaks in a row.
        QCOMPARE(row(1)->text(), QStringLiteral("Labo Beta\n\n1 rue labB\n75001 Paris"));
        clickRow(0);
        QVERIFY(child<QPushButton>("pbAddContact")->isEnabled());
        // The bubble opens in the web page some time after the click, so its state is polled.
        // Exactly one open bubble is expected.
        QVERIFY(waitUntil([&] {
            const QJsonArray open = evalJsonArray(mapView(), QStringLiteral("mapService.bubbles()"));
            return open.size() == 1
                   && open.first().toObject().value("text").toString() == QStringLiteral("Labo \"Alpha\" <b>");
        }));
        // Set up after the list click, so the spy counts from the marker click on. The final check
        // of 1 then shows that selecting the row in response did not echo back as another click.
        QSignalSpy clicked(m_window->map(), &mapApi::markerClicked);
        QCOMPARE(evalJs(mapView(), QStringLiteral("mapService.clickMarker('%1')").arg(b)).toBool(), true);
        QVERIFY(waitUntil([&] { return m_window->resultList()->currentRow() == 1; }));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().toUInt(), b);
        // Still a single bubble: the one for the first lab must have closed when this one opened.
        QVERIFY(waitUntil([&] {
            const QJsonArray open = evalJsonArray(mapView(), QStringLiteral("mapService.bubbles()"));
            return open.size() == 1 && open.first().toObject().value("text").toString() == QStringLiteral("Labo Beta");
        }));
        // Opening a bubble from the list reports no marker click back.
        QCOMPARE(clicked.count(), 1);
        Q_UNUSED(a);
    }

    // `loaded` tells whether the lab's own page should show; where it is false, the logo page is
    // expected in its place. Only complete http and https addresses qualify, whatever the case of
    // the scheme.
    void labWebPage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("http:// alone") << "http://" << false;
        QTest::newRow("https:// alone") << "https://" << false;
        QTest::newRow("capital scheme") << "HTTP://127.0.0.1:$PORT/lab.html" << true;
        QTest::newRow("plain http") << "http://127.0.0.1:$PORT/lab.html?out=x" << true;
        QTest::newRow("script address") << "javascript:window.pwned=1" << false;
        QTest::newRow("local file") << "file:///etc/hostname" << false;
    }
    void labWebPage()
    {
        QFETCH(QString, address);
        QFETCH(bool, loaded);
        const QString port = QString::number(QUrl(m_service.httpBase()).port());
        // The service's port is known only at run time, so the data rows carry a placeholder that
        // is filled in here.
        address.replace(QStringLiteral("$PORT"), port);
        addLab("labA", 1000, 0, 3, {{"marketUrl", address}});
        QVERIFY(open({}, 1));
        QWebEngineView* view = m_window->labView();
        clickRow(0);
        if (loaded) {
            // `QUrl` lowers the scheme when parsing, so the row with the capital scheme also
            // compares equal to the address the view reports.
            const QUrl expected(address, QUrl::TolerantMode);
            QVERIFY(
                waitUntil([&] { return view->url() == expected && view->title() == QStringLiteral("Laboratoire"); }));
        } else {
            // The logo page is recognised by its data: address, as it is not fetched from a
            // server.
            QVERIFY(waitUntil([&] { return view->url().scheme() == QLatin1String("data"); }));
            // The logo is asked of the object store, whose certificate the web view does not
            // trust here: the program's own copy shows instead of a broken picture.
            QVERIFY(
                market::logoPage().contains(QUrl(m_service.httpsBase()).authority()
                                            + QStringLiteral("/download_software/LOGO_CHROMALYNE_BLANC-TRANS.png")));
            // The script gives the first 22 characters of the picture's source only if one image
            // is there, complete and with a real width; otherwise it gives false, which cannot
            // match. The expected prefix is exactly 22 characters long.
            QVERIFY(waitUntil([&] {
                return evalJs(view, QStringLiteral("document.images.length === 1 && document.images[0].complete"
                                                   " && document.images[0].naturalWidth > 0"
                                                   " && document.images[0].src.substring(0, 22)"))
                           .toString()
                       == QLatin1String("data:image/png;base64,");
            }));
            // Would be a number if the script address from the data row had run in this page.
            QCOMPARE(evalJs(view, QStringLiteral("typeof window.pwned")).toString(), QStringLiteral("undefined"));
        }
        // The lab's page has no bridge into the program.
        QCOMPARE(evalJs(view, QStringLiteral("typeof qt")).toString(), QStringLiteral("undefined"));
    }

    void linksLeavingTheLabSiteOpenOutside()
    {
        const QString outside = QStringLiteral("http://localhost:%1/elsewhere").arg(QUrl(m_service.httpBase()).port());
        // The outside address travels in the query of the lab page, percent-encoded so that its
        // own colons and slashes stay part of the value.
        const QString page = m_service.httpBase() + QStringLiteral("/lab.html?out=")
                             + QString::fromLatin1(QUrl::toPercentEncoding(outside));
        addLab("labA", 1000, 0, 3, {{"marketUrl", page}});
        QVERIFY(open({}, 1));
        QWebEngineView* view = m_window->labView();
        clickRow(0);
        QVERIFY(waitUntil([&] { return view->title() == QStringLiteral("Laboratoire"); }));
        // `click()` returns nothing, so the script ends with true to give the evaluation a result.
        evalJs(view, QStringLiteral("document.getElementById('out').click(); true"));
        QVERIFY(waitUntil([&] { return m_outside.size() == 1; }));
        QCOMPARE(m_outside.first(), QUrl(outside));
        // Leaves time for a navigation that should not take place before checking that the view
        // still shows the lab's page.
        QTest::qWait(300);
        QCOMPARE(view->url(), QUrl(page));
    }

    void doubleClickAddsTheLabOnceAndCloses()
    {
        addLab("labA", 1000, 0, 3);
        const uint b = addLab("labB", 2000, 0, 2, {{"nom", "Labo Beta"}, {"telephone", "0499"}});
        QVERIFY(open({}, 2));
        QSignalSpy added(m_window.get(), &market::selectCloudCol);
        QSignalSpy quit(m_window.get(), &market::quit);
        // The checks that follow do not wait: adding, both signals and hiding must be done by the
        // time the double click returns.
        clickRow(1, true);
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.first().first().toUInt(), b);
        QCOMPARE(quit.count(), 1);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(contactRows(b), 1);
        QCOMPARE(m_fx->scalarLocal("SELECT contactName FROM contact WHERE contactIdCloud = ?", {b}).toString(),
                 QStringLiteral("Labo Beta"));
        // Destroying the window emits `quit` once more after the one from closing, so whoever is
        // connected must cope with receiving it twice.
        m_window.reset();
        QCOMPARE(quit.count(), 2);
    }

    void addButtonNeedsASelection()
    {
        const uint a = addLab("labA", 1000, 0, 3);
        QVERIFY(open({}, 1));
        QSignalSpy added(m_window.get(), &market::selectCloudCol);
        QPushButton* add = child<QPushButton>("pbAddContact");
        clickRow(0);
        QVERIFY(add->isEnabled());
        // A new search keeps the button on with nothing selected: it adds nothing.
        child<QPushButton>("butMonAdresse")->click();
        QVERIFY(waitUntil([&] { return m_window->resultList()->count() == 1; }));
        QVERIFY(add->isEnabled());
        // The button is enabled but no row is selected, so the click must neither emit the signal
        // nor close the window.
        add->click();
        QCOMPARE(added.count(), 0);
        QVERIFY(m_window->isVisible());
        clickRow(0);
        add->click();
        QCOMPARE(added.count(), 1);
        QCOMPARE(contactRows(a), 1);
    }

    void failedAddKeepsTheWindowOpen()
    {
        const uint a = addLab("labA", 1000, 0, 3);
        QVERIFY(open({}, 1));
        // Removes the lab from the cloud after it was listed: the row can still be clicked, but
        // the add behind it has to fail.
        QVERIFY(m_fx->execCloud(QStringLiteral("DELETE FROM societe WHERE idSocieteCloud = ?"), {a}));
        QSignalSpy added(m_window.get(), &market::selectCloudCol);
        ModalCloser closer;
        absorb(closer);
        closer.acceptNext();
        // One dialog is handled before the double click, so a count of 2 afterwards means the
        // failed add raised exactly one more, the error box.
        QVERIFY(closer.waitForHandled(1));
        clickRow(0, true);
        QCOMPARE(closer.handledCount(), 2);
        QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
        QCOMPARE(added.count(), 0);
        QVERIFY(m_window->isVisible());
        QCOMPARE(contactRows(a), 0);
    }

    // Closing reports `quit` once, as after an add, but leaves no contact row behind.
    void closeButtonAddsNothing()
    {
        const uint a = addLab("labA", 1000, 0, 3);
        QVERIFY(open({}, 1));
        QSignalSpy quit(m_window.get(), &market::quit);
        m_window->close();
        QCOMPARE(quit.count(), 1);
        QCOMPARE(contactRows(a), 0);
    }
};

// The moc output is included after this because the `Q_OBJECT` class is defined in a source file
// and not in a header.
MAPTEST_MAIN(tst_Market)
#include "tst_market.moc"
