/*
 * Checks mapApi and its JavaScript bridge in a real web view against a test map service that
 * records the requests it gets. initTestCase() loads one shared map, m_map, and tests that need a
 * drawn page reuse it; tests of lookups, or of a map that fails to load, create their own mapApi.
 * What the page did is read by evaluating the mapService object in it, which logs calls and lists
 * markers and open bubbles. Because m_map is shared, tests start with resetPage() where old
 * markers or calls would disturb them, and put click-to-find and the debug mode back afterwards.
 */
#include "mapservicefixture.h"

#include <javascriptobject.h>
#include <mapapi.h>
#include <modalcloser.h>
#include <societe.h>

#include <QCompleter>
#include <QJsonObject>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTcpServer>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace MapTest;

namespace {

// Each value selects one mapApi call in the switch of scriptCalls(). A new value needs a case
// there and a data row with its expected call log.
enum class Op {
    LabMarker,
    LabMarkerNoAddress,
    SelectionMarker,
    SelectionNoAddress,
    OwnMarker,
    RemoveAll,
    Centre,
    CentreLatOut,
    CentreLonOut,
    CentreOnCompany
};

// Returns the raw text between the tags of the result at the given zero-based index, for
// comparison with what mapApi cut out of the same answer. Returns an empty string when the file
// cannot be opened or holds fewer results.
QString fixtureResult(const QString& file, int index = 0)
{
    QFile f(QString::fromUtf8(CHROMALYNE_SOURCE_DIR) + QStringLiteral("/tools/mapservice/fixtures/") + file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(f.readAll());
    int pos = 0;
    for (int i = 0;; ++i) {
        const int s = text.indexOf(QStringLiteral("<result>"), pos);
        const int e = text.indexOf(QStringLiteral("</result>"), s);
        if (s < 0 || e < 0)
            return QString();
        // The opening tag is 8 characters long. With s = 100 and e = 250 this takes 142 characters
        // from position 108, without either tag.
        if (i == index)
            return text.mid(s + 8, e - s - 8);
        // Going on from the closing tag is enough, since "</result>" does not contain "<result>".
        pos = e;
    }
}

// qInstallMessageHandler() takes a plain function without a context argument, so the target list
// has to be reachable through a global. While it is null, captureLog() drops the messages.
QStringList* capturedLog = nullptr;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedLog)
        capturedLog->append(message);
}

} // namespace

// Registers the type for QVariant, which the data columns use. It stands outside the unnamed
// namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(Op)

class tst_MapApi : public QObject
{
    Q_OBJECT

    TestHome m_home;
    MapService m_service;
    // m_map is given the address of this object, so a change made here shows in later map calls;
    // the tests alter its name and position that way. Declared before m_map so that it outlives
    // it.
    societe m_company{nullptr};
    // Loaded once in initTestCase() and shared, so settings changed in one test stay in force for
    // the next.
    std::unique_ptr<mapApi> m_map;

    QWebEngineView* view() { return m_map->getWebView(); }
    // The calls logged since the last mapService.reset(), in the order they were made.
    QJsonArray calls() { return evalJsonArray(view(), QStringLiteral("mapService.callsJson()")); }
    // Removing markers is logged too, as the "remove all" row shows, so the overlays go first and
    // the log is emptied after them.
    void resetPage() { evalJs(view(), QStringLiteral("clearOverlays(); mapService.reset(); true")); }
    QJsonArray shown() { return evalJsonArray(view(), QStringLiteral("mapService.shown()")); }
    QJsonArray bubbles() { return evalJsonArray(view(), QStringLiteral("mapService.bubbles()")); }
    // Fills in the service's base address, known only at run time, before parsing. Text that is
    // not valid JSON gives an empty array.
    static QJsonArray json(QString text, const QString& http)
    {
        text.replace(QStringLiteral("$HTTP"), http);
        return QJsonDocument::fromJson(text.toUtf8()).array();
    }
    // Polls for an exact match of the whole request target. qWait() keeps the event loop running,
    // so the page and the network can make progress meanwhile. Earlier requests match as well;
    // call resetRequests() first where that matters. On a timeout the requests seen are logged.
    bool waitForRequest(const QString& target, int timeoutMs = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (m_service.requests().contains(target))
                return true;
            QTest::qWait(50);
        }
        qWarning().noquote() << "requests seen:" << m_service.requests().join(QLatin1Char('\n'));
        return false;
    }

private slots:
    void initTestCase()
    {
        // The page fetches its map script from this service, so it has to run before drawMap().
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        QVERIFY2(warmUpWebEngine(), "the web engine did not show a first page");
        m_company.nom = QStringLiteral("Cabinet Lumière");
        // With the position at 0, 0 the map is expected to open at its default centre, 45.8628,
        // 1.29803. The company's real position is set at the end of this function.
        m_company.lat = 0;
        m_company.lon = 0;
        m_map = std::make_unique<mapApi>(&m_company);
        // Created before drawMap() so that the signal cannot be missed.
        QSignalSpy loaded(m_map.get(), &mapApi::mapLoaded);
        m_map->setClickToFind(false);
        m_map->drawMap();
        view()->resize(400, 300);
        view()->show();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 60000);
        QCOMPARE(loaded.first().first().toBool(), true);

        // The page asked for the script library with the map key, and drew the map at the
        // default position with the listed options.
        QVERIFY(m_service.requests().contains(QStringLiteral("/maps/api/js?key=") + scriptKey()
                                              + QStringLiteral("&sensor=false")));
        // Creating the map must be the first call logged; the checks below read its options from
        // that entry.
        const QJsonArray c = calls();
        QVERIFY(!c.isEmpty());
        const QJsonObject created = c.first().toObject();
        QCOMPARE(created.value("call").toString(), QStringLiteral("Map"));
        QCOMPARE(created.value("element").toString(), QStringLiteral("map_canvas"));
        QCOMPARE(created.value("zoom").toInt(), 13);
        QCOMPARE(created.value("center").toArray(), QJsonArray({45.8628, 1.29803}));
        QCOMPARE(created.value("zoomControl").toBool(), true);
        QCOMPARE(created.value("zoomControlStyle").toString(), QStringLiteral("SMALL"));
        // The default of true makes a missing option fail here; a plain toBool() would give false
        // and pass. The check of mapTypeControl below works the same way.
        QCOMPARE(created.value("streetViewControl").toBool(true), false);
        QCOMPARE(created.value("scrollwheel").toBool(), true);
        QCOMPARE(created.value("mapTypeId").toString(), QStringLiteral("roadmap"));
        QCOMPARE(created.value("mapTypeControl").toBool(true), false);
        QCOMPARE(QJsonDocument(created.value("styles").toArray()).toJson(QJsonDocument::Compact),
                 QByteArray(R"([{"featureType":"poi","stylers":[{"visibility":"off"}]}])"));
        // The prefix also matches addListenerOnce, so both kinds of listener are collected and
        // their order is checked.
        QStringList listened;
        for (const auto& v : c) {
            const QJsonObject o = v.toObject();
            if (o.value("call").toString().startsWith(QLatin1String("event.addListener")))
                listened << o.value("call").toString() + QLatin1Char(' ') + o.value("event").toString();
        }
        QCOMPARE(listened, QStringList({"event.addListener dragend", "event.addListener zoom_changed",
                                        "event.addListener click", "event.addListenerOnce idle"}));

        // An empty text means that the notice of an unavailable map, tested in mapUnavailable(),
        // is not shown.
        QCOMPARE(unavailableText(view()), QString());

        // Later idle moments report nothing more.
        evalJs(view(), QStringLiteral("mapService.idle(); mapService.idle(); true"));
        // There is no event to wait for when nothing should happen, so a late second report gets a
        // fixed time to arrive.
        QTest::qWait(300);
        QCOMPARE(loaded.count(), 1);

        // Set only after the default centre has been checked. In the call log this position
        // appears with six significant digits, 43.2965 and 5.36978.
        m_company.lat = 43.296482;
        m_company.lon = 5.36978;
    }

    void scriptCalls_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("expected");
        // The title is plain text and keeps "&", while the bubble is HTML and carries "&amp;". The
        // bubble stands 0.003 degrees north of its marker: 43.3 becomes 43.303.
        QTest::newRow("lab marker")
            << Op::LabMarker << R"([{"call":"InfoWindow","content":"<h1>Labo &amp; Fils</h1>","position":[43.303,5.4]},
                   {"call":"Marker","position":[43.3,5.4],"title":"Labo & Fils","id":"17","map":"map"},
                   {"call":"event.addListener","target":"Marker","event":"click"},
                   {"call":"event.addListener","target":"Marker","event":"tilt_changed"}])";
        // With an empty address the marker is titled "Moi" and the name passed in, "Labo B", is
        // not used. The bubble then has no heading element.
        QTest::newRow("lab marker without address")
            << Op::LabMarkerNoAddress << R"([{"call":"InfoWindow","content":"Moi","position":[43.303,5.4]},
                   {"call":"Marker","position":[43.3,5.4],"title":"Moi","id":"18","map":"map"},
                   {"call":"event.addListener","target":"Marker","event":"click"},
                   {"call":"event.addListener","target":"Marker","event":"tilt_changed"}])";
        // The lab marker set up beforehand is taken off the map first. The new marker carries the
        // company's name, not the address passed in, and its bubble opens at once.
        QTest::newRow("selection marker replaces the markers")
            << Op::SelectionMarker << R"([{"call":"Marker.setMap","title":"Labo A","id":"1","map":null},
                   {"call":"Marker","position":[48.8566,2.35222],"title":"Cabinet Lumière","animation":"DROP","map":"map"},
                   {"call":"InfoWindow","content":"<h1>Cabinet Lumière</h1>","position":[48.8596,2.35222]},
                   {"call":"InfoWindow.open","content":"<h1>Cabinet Lumière</h1>","anchorTitle":"Cabinet Lumière"}])";
        QTest::newRow("selection marker without address")
            << Op::SelectionNoAddress << R"([{"call":"Marker.setMap","title":"Labo A","id":"1","map":null},
                   {"call":"Marker","position":[48.8566,2.35222],"title":"Moi","animation":"DROP","map":"map"},
                   {"call":"InfoWindow","content":"Moi","position":[48.8596,2.35222]},
                   {"call":"InfoWindow.open","content":"Moi","anchorTitle":"Moi"}])";
        // The icon is fetched from the service's own base address, which json() puts in place of
        // $HTTP.
        QTest::newRow("own marker") << Op::OwnMarker
                                    << R"([{"call":"Marker","position":[44.1,3.2],"title":"Moi","id":"5",
                    "icon":{"url":"$HTTP/Moi.png","scaledSize":[30,30]},"map":"map"}])";
        // After the lab marker is removed, the company's own marker is drawn again at the
        // company's position, with an empty id.
        QTest::newRow("remove all leaves the own marker")
            << Op::RemoveAll << R"([{"call":"Marker.setMap","title":"Labo A","id":"1","map":null},
                   {"call":"Marker","position":[43.2965,5.36978],"title":"Moi","id":"",
                    "icon":{"url":"$HTTP/Moi.png","scaledSize":[30,30]},"map":"map"}])";
        // Centring always sets the zoom as well, so each of the centring rows expects two calls.
        QTest::newRow("centre")
            << Op::Centre << R"([{"call":"Map.setCenter","center":[44.5,-3.2]},{"call":"Map.setZoom","zoom":13}])";
        // Latitude 95 lies beyond 90, so the whole position is dropped and the map centres on the
        // company. The longitude of 10 is valid, so only the latitude can cause this.
        QTest::newRow("centre, latitude out of range")
            << Op::CentreLatOut
            << R"([{"call":"Map.setCenter","center":[43.2965,5.36978]},{"call":"Map.setZoom","zoom":13}])";
        // The reverse case: latitude 10 is valid and longitude 200 lies beyond 180.
        QTest::newRow("centre, longitude out of range")
            << Op::CentreLonOut
            << R"([{"call":"Map.setCenter","center":[43.2965,5.36978]},{"call":"Map.setZoom","zoom":13}])";
        QTest::newRow("centre on the company")
            << Op::CentreOnCompany
            << R"([{"call":"Map.setCenter","center":[43.2965,5.36978]},{"call":"Map.setZoom","zoom":13}])";
    }
    void scriptCalls()
    {
        QFETCH(Op, op);
        QFETCH(QString, expected);
        resetPage();
        // These operations remove existing markers, so they need a lab on the map to show it.
        const bool withLab = op == Op::SelectionMarker || op == Op::SelectionNoAddress || op == Op::RemoveAll;
        if (withLab) {
            m_map->addMapMarker(QPointF(43.0, 5.0), QStringLiteral("Labo A"), QString(), QString(), QStringLiteral("1"),
                                QStringLiteral("addr"));
            // Empties the log without clearing the overlays. The lab marker stays on the map, but
            // the calls that drew it do not appear in the result.
            evalJs(view(), QStringLiteral("mapService.reset(); true"));
        }
        switch (op) {
        case Op::LabMarker:
            m_map->addMapMarker(QPointF(43.3, 5.4), QStringLiteral("Labo & Fils"), QStringLiteral("cpl"),
                                QStringLiteral("des"), QStringLiteral("17"), QStringLiteral("1 rue"));
            break;
        case Op::LabMarkerNoAddress:
            m_map->addMapMarker(QPointF(43.3, 5.4), QStringLiteral("Labo B"), QString(), QString(),
                                QStringLiteral("18"), QString());
            break;
        case Op::SelectionMarker:
            m_map->addSelectionMapMarker(QPointF(48.8566, 2.35222), QStringLiteral("10 Rue de Rivoli"));
            break;
        case Op::SelectionNoAddress:
            m_map->addSelectionMapMarker(QPointF(48.8566, 2.35222), QString());
            break;
        case Op::OwnMarker:
            m_map->AddCustomMarker(QPointF(44.1, 3.2), QStringLiteral("5"));
            break;
        case Op::RemoveAll:
            m_map->removeAllMapMarkers();
            break;
        case Op::Centre:
            m_map->centerMapToCustomAddress(QPointF(44.5, -3.2));
            break;
        case Op::CentreLatOut:
            m_map->centerMapToCustomAddress(QPointF(95, 10));
            break;
        case Op::CentreLonOut:
            m_map->centerMapToCustomAddress(QPointF(10, 200));
            break;
        case Op::CentreOnCompany:
            m_map->centerMapToMyAddress();
            break;
        }
        // The whole log is compared, so an extra, missing or reordered call fails the row.
        QCOMPARE(calls(), json(expected, m_service.httpBase()));
        // The page's own list of markers confirms the log: the lab is gone and only the company's
        // marker is left.
        if (op == Op::RemoveAll)
            QCOMPARE(shown(), QJsonArray({QJsonObject{{"title", "Moi"}, {"id", ""}}}));
    }

    void boundsReachTheProgram()
    {
        QSignalSpy bounds(m_map.get(), &mapApi::mapBoundsChanged);
        evalJs(view(), QStringLiteral("mapService.drag(45.861435, 1.1, 46.25, -1.5); true"));
        QTRY_COMPARE_WITH_TIMEOUT(bounds.count(), 1, 15000);
        const QList<QVariant> args = bounds.first();
        // The order is south, west, north, east, as the check against the company's position below
        // shows. The values travel as floats, so the expected ones need the f suffix: a double
        // 45.861435 would not compare equal.
        QCOMPARE(args.at(0).value<float>(), 45.861435f);
        QCOMPARE(args.at(1).value<float>(), 1.1f);
        QCOMPARE(args.at(2).value<float>(), 46.25f);
        QCOMPARE(args.at(3).value<float>(), -1.5f);
        // The bridge also keeps the last bounds, so they can be read without catching the signal.
        QCOMPARE(m_map->getBridge()->getMapBounds(), QList<float>({45.861435f, 1.1f, 46.25f, -1.5f}));

        // A zoom, and a centring that changes the zoom, report again (twice for the latter).
        bounds.clear();
        // Leaves the map at zoom 10. The centring below sets zoom 13, which is a change only
        // because of this, and so brings the second report.
        evalJs(view(), QStringLiteral("mapService.zoom(10); true"));
        QTRY_COMPARE_WITH_TIMEOUT(bounds.count(), 1, 15000);
        bounds.clear();
        m_map->centerMapToMyAddress();
        QTRY_COMPARE_WITH_TIMEOUT(bounds.count(), 2, 15000);
        const QList<QVariant> last = bounds.last();
        // The company's position must lie inside the bounds reported last, between south and north
        // and between west and east.
        QVERIFY(last.at(0).toFloat() < 43.296482f && last.at(2).toFloat() > 43.296482f);
        QVERIFY(last.at(1).toFloat() < 5.36978f && last.at(3).toFloat() > 5.36978f);
    }

    void markerClicksAndSelection()
    {
        resetPage();
        QSignalSpy clicked(m_map.get(), &mapApi::markerClicked);
        // This marker and the third one share the id 17, so that selecting 17 shows which of the
        // two is taken.
        m_map->addMapMarker(QPointF(43.1, 5.1), QStringLiteral("Labo Un"), {}, {}, QStringLiteral("17"),
                            QStringLiteral("a"));
        // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value. It would not survive a
        // conversion to a signed int on its way through the page.
        m_map->addMapMarker(QPointF(43.2, 5.2), QStringLiteral("Labo Deux"), {}, {}, QStringLiteral("4294967295"),
                            QStringLiteral("a"));
        m_map->addMapMarker(QPointF(43.3, 5.3), QStringLiteral("Labo Trois"), {}, {}, QStringLiteral("17"),
                            QStringLiteral("a"));
        QCOMPARE(evalJs(view(), QStringLiteral("mapService.clickMarker('4294967295')")).toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, 15000);
        QCOMPARE(clicked.first().first().toUInt(), 4294967295u);
        QCOMPARE(m_map->getBridge()->getMarkerId(), 4294967295u);

        // Opening a bubble from the program: the bubble opened before closes, the last
        // marker carrying the id keeps its bubble open, no click is reported.
        m_map->selectMarkerWithIdCloud(QStringLiteral("4294967295"));
        QTRY_COMPARE_WITH_TIMEOUT(bubbles().size(), 1, 15000);
        m_map->selectMarkerWithIdCloud(QStringLiteral("17"));
        // Read without waiting, so this relies on the page running scripts in the order in which
        // they were sent.
        const QJsonArray open = bubbles();
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.first().toObject().value("text").toString(), QStringLiteral("Labo Trois"));
        // Gives a click report time to arrive, since the count of 1 from the real click must not
        // grow.
        QTest::qWait(200);
        QCOMPARE(clicked.count(), 1);

        // An id that is no number is not sent to the page.
        evalJs(view(), QStringLiteral("mapService.reset(); true"));
        // Placed unchecked into the script text, this id would end the call and set window.pwned.
        // An empty log shows that not even the selection call was made.
        m_map->selectMarkerWithIdCloud(QStringLiteral("17); window.pwned=1; ("));
        QCOMPARE(calls().size(), 0);
        QCOMPARE(evalJs(view(), QStringLiteral("typeof window.pwned")).toString(), QStringLiteral("undefined"));
    }

    void namesShowAsText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("quotes") << QStringLiteral("Labo \"Azur\" d'Ici");
        QTest::newRow("backslash") << QStringLiteral("Labo \\\" \\");
        // Closes the string and the call, sets the variable and opens a new string, so that the
        // resulting script would still parse.
        QTest::newRow("breaking out of the call") << QStringLiteral("\"); window.pwned = 1; (\"");
        // An HTML parser ends a script element at this tag even in the middle of a JavaScript
        // string.
        QTest::newRow("end of script") << QStringLiteral("</script><script>window.pwned=1</script>");
        // Aimed at the bubble, which is HTML: as markup, the failing image would run its handler
        // and the bold element would be created.
        QTest::newRow("markup") << QStringLiteral("<img src=x onerror=\"window.pwned=1\"><b>gras</b>");
        // U+2028 and U+2029 end a line in JavaScript, and older engines do not allow them
        // unescaped inside a string literal.
        QTest::newRow("line separator") << QString::fromUtf8("Labo\u2028window.pwned=1//\u2029fin");
        QTest::newRow("line feed") << QStringLiteral("Labo\n\"+(window.pwned=1)+\"\r\nfin");
        QTest::newRow("accents") << QString::fromUtf8("Laboratoire Dentaire Hélène & Zoë");
    }
    void namesShowAsText()
    {
        QFETCH(QString, name);
        resetPage();
        // The name is also passed as the next two texts, so each of these arguments meets the
        // special characters.
        m_map->addMapMarker(QPointF(43.5, 5.5), name, name, name, QStringLiteral("21"), QStringLiteral("adresse"));
        m_map->selectMarkerWithIdCloud(QStringLiteral("21"));
        const QJsonArray markers = shown();
        QCOMPARE(markers.size(), 1);
        QCOMPARE(markers.first().toObject().value("title").toString(), name);
        QCOMPARE(markers.first().toObject().value("id").toString(), QStringLiteral("21"));
        const QJsonArray open = bubbles();
        QCOMPARE(open.size(), 1);
        // HTML reads every line end as a line feed.
        QString asHtmlText = name;
        // The pairs are replaced first. The other way round, "\r\n" would turn into two line feeds
        // and not match the text read from the page.
        asHtmlText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QCOMPARE(open.first().toObject().value("text").toString(), asHtmlText);
        // The one element allowed is the heading around the name. Markup taken from the name would
        // add more.
        QCOMPARE(evalJs(view(), QStringLiteral("document.querySelectorAll('.mapservice-bubble *').length")).toInt(), 1);

        // The selection marker carries the company's name the same way.
        const QString saved = m_company.nom;
        // The company is shared by the whole class. Its name is put back before the checks below,
        // since a failing check returns at once.
        m_company.nom = name;
        m_map->addSelectionMapMarker(QPointF(43.6, 5.6), QStringLiteral("adresse"));
        const QJsonArray selection = shown();
        m_company.nom = saved;
        QCOMPARE(selection.size(), 1);
        QCOMPARE(selection.first().toObject().value("title").toString(), name);
        // Checked last, so it covers both the lab marker and the selection marker.
        QCOMPARE(evalJs(view(), QStringLiteral("typeof window.pwned")).toString(), QStringLiteral("undefined"));
    }

    void requestAddresses_data()
    {
        // Selects which lookup the test runs. Kind 3 goes through the shared map, since a map
        // click needs a drawn page.
        QTest::addColumn<int>("kind"); // 0 country, 1 street, 2 free search, 3 map click
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("countryAfter");
        const QString key = QStringLiteral("&key=") + webKey();
        // The text is percent-encoded, so "&" becomes %26 and cannot start a new parameter: "fr &
        // co" gives fr%20%26%20co.
        QTest::newRow("country") << 0 << ""
                                 << "fr & co"
                                 << "/maps/api/place/autocomplete/xml?input=fr%20%26%20co&types=%28regions%29" + key
                                 << "";
        // The apostrophe in the country is replaced by a blank, in the request as %20 and in the
        // stored country, which the last column checks.
        QTest::newRow("street in a country with an apostrophe")
            << 1 << QString::fromUtf8("Côte d'Ivoire") << "boulevard"
            << "/maps/api/geocode/xml?address=boulevard&components=country%3AC%C3%B4te%20d%20Ivoire" + key
            << QString::fromUtf8("Côte d Ivoire");
        // With no country chosen the components parameter is still sent, with nothing after
        // "country:".
        QTest::newRow("street without a country")
            << 1 << ""
            << "10 rue de rivoli"
            << "/maps/api/geocode/xml?address=10%20rue%20de%20rivoli&components=country%3A" + key << "";
        // Characters with a meaning in an address each arrive encoded, for example "+" as %2B and
        // "%" as %25. The quote after the country becomes a blank that stays: "France ".
        QTest::newRow("street with query characters")
            << 1 << "France\""
            << "a+b=c#d&e?f/g%h"
            << "/maps/api/geocode/xml?address=a%2Bb%3Dc%23d%26e%3Ff%2Fg%25h&components=country%3AFrance%20" + key
            << "France ";
        QTest::newRow("free search")
            << 2 << ""
            << "10 Rue de Rivoli, 75001 Paris, France"
            << "/maps/api/geocode/xml?address=10%20Rue%20de%20Rivoli%2C%2075001%20Paris%2C%20France" + key << "";
        QTest::newRow("map click") << 3 << ""
                                   << ""
                                   << "/maps/api/geocode/xml?latlng=48.8566%2C2.35222" + key << "";
    }
    void requestAddresses()
    {
        QFETCH(int, kind);
        QFETCH(QString, country);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QString, countryAfter);
        // A fresh object per row, so that no country or answer is carried over from another row.
        mapApi map(&m_company);
        map.setseletedPays(country);
        switch (kind) {
        case 0:
            map.pays_geoloc(text);
            break;
        case 1:
            map.rue_geoloc(text);
            break;
        case 2:
            map.rueDebug_geoloc(text);
            break;
        default:
            // The shared map reports the click through its bridge.
            m_map->setClickToFind(true);
            evalJs(view(), QStringLiteral("mapService.clickMap(48.8566, 2.35222); true"));
            break;
        }
        // The result is kept and checked only after the shared map has been put back, because a
        // failing QVERIFY would skip those two lines.
        const bool seen = waitForRequest(expected);
        m_map->setClickToFind(false);
        m_map->setDebugMode(0);
        QVERIFY(seen);
        if (kind == 1)
            QCOMPARE(map.selectedPays(), countryAfter);
    }

    void suggestions()
    {
        mapApi map(&m_company);
        QLineEdit countryEdit;
        // A completer shows its popup on the widget it is attached to, so it needs an edit field
        // even though nothing is typed here.
        countryEdit.setCompleter(map.getPaysCompleter());
        map.pays_geoloc(QStringLiteral("fr"));
        QTRY_COMPARE_WITH_TIMEOUT(map.paysList(), QStringList({"France"}), 15000);
        // In this mode the popup shows the service's suggestions as they are, without filtering
        // them again by the typed text.
        QCOMPARE(map.getPaysCompleter()->completionMode(), QCompleter::UnfilteredPopupCompletion);
        QCOMPARE(map.getPaysCompleter()->caseSensitivity(), Qt::CaseInsensitive);

        // A result without components is not offered; two results with one text both are.
        map.rue_geoloc(QStringLiteral("10 rue de rivoli"));
        // Two different results share the text with 75004, and the list keeps both entries.
        const QStringList streets{"10 Rue de Rivoli, 75004 Paris, France", "10 Rue de Rivoli, 75004 Paris, France",
                                  "10 Rue de Rivoli, 75001 Paris, France"};
        QTRY_COMPARE_WITH_TIMEOUT(map.rueList(), streets, 15000);

        // Choosing the repeated text takes the later result.
        QSignalSpy activated(&map, &mapApi::sig_activateAdresse);
        map.setselectedAddress(streets.first());
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toBool(), true);
        // The second offered entry is result 2 of the file, counting from 0, because
        // fixtureResult() also counts the result that is not offered.
        QCOMPARE(map.selectedResult(), fixtureResult(QStringLiteral("geocode_streets.xml"), 2));
        // Text 7 is the last of the eight in the record and differs between the two results, so it
        // proves which one was taken.
        QCOMPARE(map.extractDataFromBuffer().at(7), QStringLiteral("ChIJ-second"));

        // Withdrawing the choice.
        map.slt_adresseNOk();
        // Withdrawing is reported through the same signal with false, as the second emission.
        QCOMPARE(activated.count(), 2);
        QCOMPARE(activated.last().first().toBool(), false);
    }

    void clickToAddress_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("formatted");
        QTest::addColumn<QStringList>("record"); // texts 1 to 7; empty when the address is not found
        // The record lists country, city, postal code, street, latitude, longitude and the id of
        // the result.
        QTest::newRow("full address") << 48.8566 << 2.35222 << "geocode_full.xml"
                                      << "10 Rue de Rivoli, 75001 Paris, France"
                                      << QStringList{"France",     "Paris",     "75001",      "10 Rue de Rivoli",
                                                     "48.8566135", "2.3522219", "ChIJ-rivoli"};
        // The sublocality takes the place of the city, and the postal-code prefix "19" that of the
        // full 19100 seen in the formatted address.
        QTest::newRow("sublocality and postal-code prefix win")
            << 45.1 << 1.1 << "geocode_sublocality.xml" << QString::fromUtf8("3 Place du Marché, 19100 Brive, France")
            << QStringList{"France",  "Quartier Nord", "19",        QString::fromUtf8("3 Place du Marché"),
                           "45.1588", "1.5321",        "ChIJ-brive"};
        // The suffix "1234" is taken although the formatted address shows 75001. Without a street
        // number the street is the route alone, with no leading blank.
        QTest::newRow("postal-code suffix, route alone")
            << 45.2 << 1.2 << "geocode_suffix.xml" << QString::fromUtf8("Route des Crêtes, 75001 Paris, France")
            << QStringList{"France",     "Paris",     "1234",       QString::fromUtf8("Route des Crêtes"),
                           "45.2000001", "1.2000002", "ChIJ-suffix"};
        // The blank that separates number and route stays when there is no route, hence "7 ".
        QTest::newRow("street number alone")
            << 45.3 << 1.3 << "geocode_number.xml"
            << "7, 87000 Limoges, France"
            << QStringList{"France", "Limoges", "87000", "7 ", "45.3", "1.3", "ChIJ-number"};
        // The formatted address still reaches the edit field, but no address is activated and no
        // marker is drawn.
        QTest::newRow("ampersand in the address")
            << 45.4 << 1.4 << "geocode_ampersand.xml" << QString::fromUtf8("Café A & B, 75002 Paris, France")
            << QStringList();
    }
    void clickToAddress()
    {
        QFETCH(double, lat);
        QFETCH(double, lng);
        QFETCH(QString, fixture);
        QFETCH(QString, formatted);
        QFETCH(QStringList, record);
        resetPage();
        QSignalSpy text(m_map.get(), &mapApi::setTextToEdit);
        QSignalSpy activated(m_map.get(), &mapApi::sig_activateAdresse);
        m_map->setClickToFind(true);
        // The service chooses its answer by position, so each data row clicks a point of its own.
        // arg() writes six significant digits, which is enough for these values.
        evalJs(view(), QStringLiteral("mapService.clickMap(%1, %2); true").arg(lat).arg(lng));
        QTRY_COMPARE_WITH_TIMEOUT(text.count(), 1, 15000);
        m_map->setClickToFind(false);
        QCOMPARE(m_map->answerMode(), 2);
        m_map->setDebugMode(0);
        QCOMPARE(text.first().first().toString(), formatted);
        if (record.isEmpty()) {
            // The text has already arrived, so an activation or a marker that should not come gets
            // some extra time before it is ruled out.
            QTest::qWait(300);
            QCOMPARE(activated.count(), 0);
            QCOMPARE(shown().size(), 0);
            return;
        }
        QCOMPARE(activated.count(), 1);
        const QStringList got = m_map->extractDataFromBuffer();
        QCOMPARE(got.size(), 8);
        // The first entry is the unparsed result, the same text that fixtureResult() cuts from the
        // file. The seven parsed texts follow.
        QCOMPARE(got.at(0), fixtureResult(fixture));
        QCOMPARE(got.mid(1), record);
        // The selection marker stands at the result's position (6 significant digits).
        const QJsonArray c = calls();
        bool placed = false;
        for (const auto& v : c) {
            const QJsonObject o = v.toObject();
            // Only a selection marker drops in, which tells it from lab markers. Just the latitude
            // is compared: "48.8566135" is rounded to 48.8566, the precision the log carries.
            if (o.value("call") == "Marker" && o.value("animation") == "DROP")
                placed = o.value("position").toArray().at(0).toDouble()
                         == QString::number(record.at(4).toDouble(), 'g', 6).toDouble();
        }
        QVERIFY2(placed, QJsonDocument(c).toJson().constData());
    }

    void clickWithoutResultOrWithClickOff()
    {
        // A found address first, then a click where the service finds nothing.
        m_map->setClickToFind(true);
        QSignalSpy text(m_map.get(), &mapApi::setTextToEdit);
        evalJs(view(), QStringLiteral("mapService.clickMap(45.3, 1.3); true"));
        QTRY_COMPARE_WITH_TIMEOUT(text.count(), 1, 15000);
        const QString selected = m_map->selectedResult();
        QVERIFY(!selected.isEmpty());
        // Forgets the first lookup, so the wait below can only match the new one.
        m_service.resetRequests();
        // The log is emptied in the same script that makes the click, so an entry found later must
        // come from the click.
        evalJs(view(), QStringLiteral("mapService.reset(); mapService.clickMap(45.5, 1.5); true"));
        QVERIFY(waitForRequest(QStringLiteral("/maps/api/geocode/xml?latlng=45.5%2C1.5&key=") + webKey()));
        // The request has been seen but its answer may still be on the way. After this pause the
        // text, the selected result and the markers must be unchanged.
        QTest::qWait(500);
        QCOMPARE(text.count(), 1);
        QCOMPARE(m_map->selectedResult(), selected);
        QCOMPARE(calls().size(), 0);

        // Click-to-find off: only the clicked position changes.
        m_map->setClickToFind(false);
        m_service.resetRequests();
        evalJs(view(), QStringLiteral("mapService.clickMap(12.5, -7.25); true"));
        // The bridge receives the position even with click-to-find off; what must not follow is a
        // lookup.
        QTRY_COMPARE_WITH_TIMEOUT(m_map->getBridge()->getLatLng(), QPointF(12.5, -7.25), 15000);
        QTest::qWait(300);
        QCOMPARE(m_service.requests(), QStringList());
        m_map->setDebugMode(0);
    }

    // The mouse on the drawn map: the page's own click handler gets the pointed position and
    // looks up its address. The view shows 400 x 300 pixels around the centre at zoom 13.
    void mouseClickOnTheMap_data()
    {
        // Pixels counted from the top left corner of the view, so 200, 150 is the centre.
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("formatted"); // the address offered; empty when the service finds none
        QTest::newRow("centre") << QPoint(200, 150) << "10 Rue de Rivoli, 75001 Paris, France";
        QTest::newRow("north-west") << QPoint(20, 30) << "";
        QTest::newRow("south-east") << QPoint(390, 295) << "";
        QTest::newRow("east of the centre") << QPoint(320, 150) << "";
    }
    void mouseClickOnTheMap()
    {
        QFETCH(QPoint, at);
        QFETCH(QString, formatted);
        const double lat0 = 48.8566, lng0 = 2.35222;
        resetPage();
        m_map->centerMapToCustomAddress(QPointF(lat0, lng0));
        // Both calls of the centring must have run before the click, because the expected position
        // is worked out from this centre and zoom.
        QTRY_COMPARE_WITH_TIMEOUT(calls().size(), 2, 15000); // centred, zoom 13
        // The conversion from pixels to degrees below assumes a canvas of exactly 400 x 300.
        QCOMPARE(evalJs(view(), QStringLiteral("JSON.stringify([map_canvas.clientWidth, map_canvas.clientHeight])"))
                     .toString(),
                 QStringLiteral("[400,300]"));
        m_service.resetRequests();
        m_map->setClickToFind(true);
        // The checks below can return early, so the guard puts the shared map back on each way
        // out.
        const auto restore = qScopeGuard([this] {
            m_map->setClickToFind(false);
            m_map->setDebugMode(0);
        });
        QSignalSpy text(m_map.get(), &mapApi::setTextToEdit);
        // QWebEngineView handles input in an inner widget, its focus proxy. Mouse events sent to
        // the view itself would not reach the page.
        QWidget* surface = view()->focusProxy();
        QVERIFY(surface);
        QTest::mouseMove(surface, at);
        QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, at);

        // The position under the pointer, within a tenth of a pixel (zoom 13: 360 / 2^21 degrees a pixel).
        const double perPixel = 360.0 / (256 * 8192);
        // QPointF holds latitude in x and longitude in y. Screen y grows downwards, so a larger y
        // means a smaller latitude. At 320, 150 the pointer is 120 pixels east of the centre: 120
        // * 0.00017166 = 0.0206 degrees, giving longitude 2.37282 and the centre's latitude.
        const QPointF expected(lat0 - (at.y() - 150) * perPixel, lng0 + (at.x() - 200) * perPixel);
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(m_map->getBridge()->getLatLng().x() - expected.x()) < perPixel / 10
                                      && std::abs(m_map->getBridge()->getLatLng().y() - expected.y()) < perPixel / 10,
                                  qPrintable(QStringLiteral("clicked at %1, %2")
                                                 .arg(m_map->getBridge()->getLatLng().x(), 0, 'f', 7)
                                                 .arg(m_map->getBridge()->getLatLng().y(), 0, 'f', 7)),
                                  15000);
        const QPointF got = m_map->getBridge()->getLatLng();
        // Built from the position actually reported, since a deviation within the tolerance could
        // change the sixth digit of the request.
        QVERIFY(waitForRequest(QStringLiteral("/maps/api/geocode/xml?latlng=") + QString::number(got.x(), 'g', 6)
                               + QStringLiteral("%2C") + QString::number(got.y(), 'g', 6) + QStringLiteral("&key=")
                               + webKey()));
        if (formatted.isEmpty()) {
            QTest::qWait(300);
            QCOMPARE(text.count(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(text.count(), 1, 15000);
            QCOMPARE(text.first().first().toString(), formatted);
        }
        // One click, one lookup.
        int lookups = 0;
        // startsWith() counts as 1 or 0, so this adds up the address lookups and ignores other
        // requests.
        for (const QString& r : m_service.requests())
            lookups += r.startsWith(QLatin1String("/maps/api/geocode/xml?latlng="));
        QCOMPARE(lookups, 1);
    }

    // An open bubble is not the map: a click on it looks nothing up.
    void mouseClickOnABubble()
    {
        resetPage();
        m_map->centerMapToCustomAddress(QPointF(48.8566, 2.35222));
        // Adding a selection marker opens its bubble without a click, which is how the bubble gets
        // on screen.
        m_map->addSelectionMapMarker(QPointF(48.8566, 2.35222), QStringLiteral("10 Rue de Rivoli"));
        QTRY_COMPARE_WITH_TIMEOUT(bubbles().size(), 1, 15000);
        // Asks the page where the heading stands, because the position of the bubble depends on
        // its layout.
        const QJsonArray r = evalJsonArray(
            view(),
            QStringLiteral("(function () { var b = document.querySelector('.mapservice-bubble h1')"
                           ".getBoundingClientRect(); return JSON.stringify([b.left, b.top, b.width, b.height]);"
                           " })()"));
        QCOMPARE(r.size(), 4);
        // The heading must be larger than the 2 pixel inset used for the click point, or the click
        // could land beside it.
        QVERIFY(r.at(2).toDouble() > 4 && r.at(3).toDouble() > 4);
        const QPoint at(int(r.at(0).toDouble() + 2), int(r.at(1).toDouble() + r.at(3).toDouble() / 2));
        m_map->getBridge()->sigLL(1, 1);
        m_service.resetRequests();
        m_map->setClickToFind(true);
        const auto restore = qScopeGuard([this] {
            m_map->setClickToFind(false);
            m_map->setDebugMode(0);
        });
        QTest::mouseMove(view()->focusProxy(), at);
        QTest::mouseClick(view()->focusProxy(), Qt::LeftButton, Qt::NoModifier, at);
        // A click beside it, on the map, still counts: the bubble's click had its time to arrive.
        const QPoint beside(390, 290);
        QTest::mouseMove(view()->focusProxy(), beside);
        QTest::mouseClick(view()->focusProxy(), Qt::LeftButton, Qt::NoModifier, beside);
        QTRY_VERIFY_WITH_TIMEOUT(m_map->getBridge()->getLatLng().x() < 48.8566, 15000);
        QTest::qWait(300);
        int lookups = 0;
        for (const QString& req : m_service.requests())
            lookups += req.startsWith(QLatin1String("/maps/api/geocode/xml?latlng="));
        QCOMPARE(lookups, 1);
    }

    void untrustedServiceRefused()
    {
        mapApi map(&m_company);
        map.pays_geoloc(QStringLiteral("fr"));
        // Shows that the service answers, and fills the list so that its emptying can be seen
        // later.
        QTRY_COMPARE_WITH_TIMEOUT(map.paysList(), QStringList({"France"}), 15000);
        m_service.useUntrusted();
        m_service.resetRequests();
        mapApi untrusted(&m_company);
        untrusted.pays_geoloc(QStringLiteral("fr"));
        // The object whose list is filled asks again, and its list turning empty shows that a
        // failed lookup has been handled. The other object's list is empty from the start and
        // could not show it.
        map.pays_geoloc(QStringLiteral("co"));
        QTRY_VERIFY_WITH_TIMEOUT(map.paysList().isEmpty(), 15000);
        // Switched back before the checks, so that a failure here does not leave the untrusted
        // service to the tests that follow.
        m_service.useTrusted();
        QCOMPARE(m_service.requests(), QStringList());
        QCOMPARE(untrusted.paysList(), QStringList());
        QVERIFY(untrusted.answerBuffer().isEmpty());
    }

    void olderAnswerDropped()
    {
        mapApi map(&m_company);
        map.pays_geoloc(QStringLiteral("lent")); // answered after 2.5 s
        // Sent while the first request is still waiting, and answered before it.
        map.pays_geoloc(QStringLiteral("co"));
        const QStringList expected{QString::fromUtf8("Côte d'Ivoire"), "Colombie"};
        QTRY_COMPARE_WITH_TIMEOUT(map.paysList(), expected, 15000);
        // Shows that the slow request really went out; otherwise the missing answer would prove
        // nothing.
        QVERIFY(waitForRequest(QStringLiteral("/maps/api/place/autocomplete/xml?input=lent&types=%28regions%29&key=")
                               + webKey()));
        // The slow answer is due after 2.5 seconds, so by now it has had its chance to replace the
        // list.
        QTest::qWait(4000);
        QCOMPARE(map.paysList(), expected);
        QVERIFY(map.answerBuffer().contains("Colombie"));
    }

    void chosenAddressLookedUpAgain()
    {
        // No answer yet: the chosen text is looked up by a free search.
        mapApi map(&m_company);
        QSignalSpy activated(&map, &mapApi::sig_activateAdresse);
        m_service.resetRequests();
        // The checks below follow without any waiting, so this call has to return only after the
        // answer has been received and read.
        map.setselectedAddress(QStringLiteral("10 Rue de Rivoli, 75001 Paris, France"));
        QCOMPARE(activated.count(), 1);
        QVERIFY(m_service.requests().contains(
            QStringLiteral("/maps/api/geocode/xml?address=10%20Rue%20de%20Rivoli%2C%2075001%20Paris%2C%20France&key=")
            + webKey()));
        const QStringList record = map.extractDataFromBuffer();
        QCOMPARE(record.mid(1), QStringList({"France", "Paris", "75001", "10 Rue de Rivoli", "48.8566135", "2.3522219",
                                             "ChIJ-rivoli"}));

        // An address the answer does not hold: nothing is activated.
        map.setselectedAddress(QStringLiteral("Ailleurs"));
        QCOMPARE(activated.count(), 1);
        // The earlier selection is dropped and not kept, and the record below still has its eight
        // texts, now all empty.
        QVERIFY(map.selectedResult().isEmpty());
        QCOMPARE(map.extractDataFromBuffer(), QStringList({"", "", "", "", "", "", "", ""}));
    }

    void validation_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("accepted");
        QTest::newRow("Oui") << int(QMessageBox::Yes) << 1;
        QTest::newRow("Non") << int(QMessageBox::No) << 0;
    }
    void validation()
    {
        QFETCH(int, button);
        QFETCH(int, accepted);
        mapApi map(&m_company);
        QSignalSpy spy(&map, &mapApi::accepted);
        ModalCloser closer;
        // Queued first, because askValidation() blocks until the box is closed.
        closer.clickNext(QMessageBox::StandardButton(button));
        map.askValidation();
        QCOMPARE(closer.handledCount(), 1);
        QCOMPARE(closer.last().text, QStringLiteral("Confirmer votre adresse?"));
        QCOMPARE(closer.last().buttons.size(), 2);
        QVERIFY(closer.last().buttons.contains(QStringLiteral("Oui")));
        QVERIFY(closer.last().buttons.contains(QStringLiteral("Non")));
        // Only "Oui" emits the signal; "Non" leaves the count at 0.
        QCOMPARE(spy.count(), accepted);
    }

    void bridgeChecksItsArguments_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("reported");
        // 2^32 - 1 is the last value that fits; "4294967296" below is one more and is refused.
        QTest::newRow("largest id") << "4294967295" << true;
        QTest::newRow("small id") << "7" << true;
        // One digit more than the longest valid id, which has ten.
        QTest::newRow("eleven digits") << "12345678901" << false;
        QTest::newRow("too large") << "4294967296" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("letters") << "12a" << false;
        QTest::newRow("sign") << "-1" << false;
        // A blank is refused and not trimmed away.
        QTest::newRow("blank") << " 12" << false;
    }
    void bridgeChecksItsArguments()
    {
        QFETCH(QString, id);
        QFETCH(bool, reported);
        QSignalSpy clicked(m_map.get(), &mapApi::markerClicked);
        // Called directly and not through the page, so the signal has been emitted by the time the
        // call returns and no wait is needed.
        m_map->getBridge()->markerClick(id);
        QCOMPARE(clicked.count(), reported ? 1 : 0);
        if (reported)
            QCOMPARE(clicked.first().first().toUInt(), id.toUInt());
    }

    void bridgeRefusesNonFiniteAndOrphanCalls()
    {
        QSignalSpy bounds(m_map.get(), &mapApi::mapBoundsChanged);
        JavascriptObject* bridge = m_map->getBridge();
        // A single value that is not finite, here the first and below the third, is enough to
        // refuse the whole set of bounds.
        bridge->sigBoundChanged(std::nanf(""), 1, 2, 3);
        bridge->sigBoundChanged(1, 2, std::numeric_limits<float>::infinity(), 3);
        QCOMPARE(bounds.count(), 0);
        const QPointF before = bridge->getLatLng();
        // The longitude of 2 is valid, so an unchanged position shows that the pair is refused as
        // a whole.
        bridge->sigLL(std::nanf(""), 2);
        QCOMPARE(bridge->getLatLng(), before);

        // A bridge whose map object is gone does nothing.
        auto* owner = new mapApi(&m_company);
        // A second bridge for the same owner, held on the stack so that it outlives the map object
        // deleted below.
        JavascriptObject orphan(owner);
        QSignalSpy loaded(owner, &mapApi::mapLoaded);
        orphan.loadFinished();
        QCOMPARE(loaded.count(), 1);
        // The bridge reports the end of loading once, so the repeated call adds no signal.
        orphan.loadFinished();
        QCOMPARE(loaded.count(), 1);
        delete owner;
        orphan.markerClick(QStringLiteral("5"));
        orphan.sigBoundChanged(1, 2, 3, 4);
        orphan.loadFinished();
        orphan.sigLL(1, 2);
        // The calls after the deletion are not recorded either: the id and the position still have
        // their initial values.
        QCOMPARE(orphan.getMarkerId(), 0u);
        QCOMPARE(orphan.getLatLng(), QPointF(0, 0));
    }

    // The answers are logged whole; neither key ever is, whatever the request gave.
    void noKeyInTheLog()
    {
        QStringList log;
        // Points at a local list. The guard below is declared later and therefore destroyed
        // earlier, so the pointer is null again before the list goes.
        capturedLog = &log;
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        const auto restore = qScopeGuard([&] {
            qInstallMessageHandler(previous);
            capturedLog = nullptr;
            m_service.useTrusted();
        });
        {
            // The inner block destroys both map objects before the log is examined, so messages
            // from their destruction are included.
            mapApi map(&m_company);
            // Makes the page with the script key; the lookups below use the other key.
            map.drawMap();
            map.pays_geoloc(QStringLiteral("fr"));
            QTRY_COMPARE_WITH_TIMEOUT(map.paysList(), QStringList({"France"}), 15000);
            map.rue_geoloc(QStringLiteral("10 rue de rivoli"));
            QTRY_VERIFY_WITH_TIMEOUT(!map.rueList().isEmpty(), 15000);
            // Brings a failing request into the log as well, since error messages often quote the
            // full address with its key.
            m_service.useUntrusted();
            mapApi refused(&m_company);
            refused.pays_geoloc(QStringLiteral("fr"));
            QTRY_VERIFY_WITH_TIMEOUT(log.join(QLatin1Char('\n')).contains(QLatin1String("request failed")), 15000);
        }
        const QString all = log.join(QLatin1Char('\n'));
        // These two checks show that the answers were captured. Without them an empty log would
        // pass the key checks below.
        QVERIFY(all.contains(QLatin1String("<prediction>")));
        QVERIFY(all.contains(QLatin1String("Formatted address :10 Rue de Rivoli")));
        QVERIFY(!all.contains(webKey()));
        QVERIFY(!all.contains(scriptKey()));
    }

    void mapUnavailable_data()
    {
        QTest::addColumn<QString>("scriptUrl");
        // Listens only to be given a free port and closes again, so that a connection to this port
        // finds nobody listening.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString down = QStringLiteral("http://127.0.0.1:%1/maps/api/js").arg(closed.serverPort());
        closed.close();
        QTest::newRow("service down") << down;
        QTest::newRow("untrusted certificate") << m_service.untrustedBase() + QStringLiteral("/maps/api/js");
        QTest::newRow("not found") << m_service.httpBase() + QStringLiteral("/missing/maps/api/js");
        QTest::newRow("broken script") << m_service.httpBase() + QStringLiteral("/broken/maps/api/js");
    }
    void mapUnavailable()
    {
        QFETCH(QString, scriptUrl);
        // Set before the mapApi is created, so that its page is built with this address. The guard
        // restores the working one for later tests.
        setSetting(QStringLiteral("mapService/scriptUrl"), scriptUrl);
        const auto restore = qScopeGuard([this] {
            setSetting(QStringLiteral("mapService/scriptUrl"), m_service.httpBase() + QStringLiteral("/maps/api/js"));
        });
        mapApi map(&m_company);
        QSignalSpy loaded(&map, &mapApi::mapLoaded);
        map.drawMap();
        map.getWebView()->resize(400, 300);
        map.getWebView()->show();
        const QString expected = QString::fromUtf8(
            "La carte est indisponible.\nLe service de cartographie ne répond pas ou n'a pas pu être vérifié. "
            "Vérifiez votre connexion internet, puis rouvrez cette fenêtre.");
        QTRY_COMPARE_WITH_TIMEOUT(unavailableText(map.getWebView()), expected, 30000);
        // A page without a map must not claim to have loaded.
        QCOMPARE(loaded.count(), 0);
        // Calls into the page find no map and change nothing.
        map.removeAllMapMarkers();
        // The page has no map object here. The notice must survive these calls, which is checked
        // after a pause because scripts run asynchronously.
        map.centerMapToMyAddress();
        QTest::qWait(300);
        QCOMPARE(unavailableText(map.getWebView()), expected);
    }

    // Releases the shared web view while the test run is still active, instead of leaving it to
    // the destruction of the test object.
    void cleanupTestCase() { m_map.reset(); }
};

MAPTEST_MAIN(tst_MapApi)
#include "tst_mapapi.moc"
