/*
 * Drives the address dialog opened by TovikGUI_Tools::setSocieteAddress against a local map
 * service and the fixture's local and cloud databases. Each test seeds a company, lets driveModal
 * operate the dialog while the call runs, then compares the return value, the company in memory
 * and both database rows. A return of 1 goes with a stored address, 0 with a closed dialog or a
 * failed store. The database fixture and map service are shared by the tests, so a test that
 * renames a table or changes a setting puts it back before its checks.
 */
#include "labsdbtest.h"

#include <mapapi.h>
#include <societeaddress.h>

#include <QAbstractItemView>
#include <QCommandLinkButton>
#include <QCompleter>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace LabsTest;
using namespace MapTest;

namespace {

// The order matters: checkStored reads the selected values by position, with the raw data at 0,
// the texts at 1 to 4, the coordinates at 5 and 6 and idPlace at 7.
const QStringList ADDRESS_COLUMNS{"rawAdresseData", "pays", "ville", "code_postal", "adresse", "lat", "lon", "idPlace"};

// Returns the inner text of the result element at a zero-based index, found by plain text search
// so that the bytes can be compared unchanged with the stored raw data. An unreadable file or an
// index past the last result gives an empty string.
QString fixtureResult(const QString& file, int index)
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
        // The 8 is the length of the opening tag. With s at 100 and e at 150, the 42 characters
        // from 108 on are returned.
        if (i == index)
            return text.mid(s + 8, e - s - 8);
        // The search resumes at the closing tag, whose slash keeps it from matching the opening
        // one again.
        pos = e;
    }
}

// Picks the row of the completer's popup whose text is `text`.
bool pick(QCompleter* completer, const QString& text)
{
    if (!waitUntil([&] { return completer->popup()->isVisible() && completer->model()->rowCount() > 0; }))
        return false;
    QAbstractItemModel* model = completer->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data().toString() == text) {
            // Return activates the popup's current row, so the row has to be made current before
            // the key is sent.
            completer->popup()->setCurrentIndex(model->index(row, 0));
            QTest::keyClick(completer->popup(), Qt::Key_Return);
            return true;
        }
    }
    return false;
}

} // namespace

class tst_SocieteAddress : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbFixture> m_fx;
    MapService m_service;
    Company m_company;

    // Borrowed pointers into the dialog's widgets, valid only while the dialog lives. A widget
    // that isn't found stays null.
    struct Form
    {
        QLineEdit* pays = nullptr;
        QLineEdit* rue = nullptr;
        QLineEdit* selection = nullptr;
        QCommandLinkButton* confirm = nullptr;
        QWebEngineView* view = nullptr;
    };
    static Form form(QWidget* dialog)
    {
        Form f;
        f.pays = dialog->findChild<QLineEdit*>(QStringLiteral("editPays"));
        f.rue = dialog->findChild<QLineEdit*>(QStringLiteral("editRue"));
        f.selection = dialog->findChild<QLineEdit*>(QStringLiteral("editSelection"));
        f.confirm = dialog->findChild<QCommandLinkButton*>(QStringLiteral("butValider"));
        f.view = dialog->findChild<QWebEngineView*>();
        return f;
    }
    // Waits up to 60 seconds for the page to have made at least one map call. The typeof test
    // comes first because reading an undeclared mapService would throw while the page is still
    // loading.
    static bool mapReady(QWebEngineView* view)
    {
        const bool ok = waitUntil(
            [view] {
                return evalJs(view, QStringLiteral("typeof mapService !== 'undefined' && mapService.calls.length > 0"))
                    .toBool();
            },
            60000);
        if (!ok)
            qWarning().noquote() << "map not loaded:" << pageState(view);
        return ok;
    }
    // Has no WHERE clause and takes the first row, so it stands for the test company only while
    // that is the one row in societe. No row, or a failed query, gives an empty list.
    QVariantList localAddress()
    {
        QSqlQuery q(m_fx->local());
        q.exec(QStringLiteral("SELECT ") + ADDRESS_COLUMNS.join(QLatin1Char(',')) + QStringLiteral(" FROM societe"));
        QVariantList out;
        if (q.next())
            for (int i = 0; i < ADDRESS_COLUMNS.size(); ++i)
                out << q.value(i);
        return out;
    }
    // Selects by the company's cloud id, so other cloud companies don't disturb the result. The
    // values come in the same order as in localAddress.
    QVariantList cloudAddress()
    {
        QSqlQuery q(m_fx->cloud());
        q.prepare(QStringLiteral("SELECT ") + ADDRESS_COLUMNS.join(QLatin1Char(','))
                  + QStringLiteral(" FROM societe WHERE idSocieteCloud = ?"));
        q.addBindValue(m_company.idCloud);
        q.exec();
        QVariantList out;
        if (q.next())
            for (int i = 0; i < ADDRESS_COLUMNS.size(); ++i)
                out << q.value(i);
        return out;
    }
    // Compares one expected address with three copies: the company in memory, the local row and
    // the cloud row. Coordinates are expected in millionths of a degree, as the columns hold them.
    // A failed check leaves only this helper, so the caller's next lines still run.
    void checkStored(const QString& raw, const QStringList& texts, int latMicro, int lonMicro)
    {
        societe& s = *m_company.soc;
        QCOMPARE(s.rawAdresseData, raw);
        QCOMPARE(QStringList({s.pays, s.ville, s.code_postal, s.adresse, s.idPlace}), texts);
        for (const QVariantList& row : {localAddress(), cloudAddress()}) {
            QCOMPARE(row.size(), 8);
            QCOMPARE(row.at(0).toString(), raw);
            QCOMPARE(QStringList({row.at(1).toString(), row.at(2).toString(), row.at(3).toString(),
                                  row.at(4).toString(), row.at(7).toString()}),
                     texts);
            // One unit of slack accepts either rounding or truncation: longitude 2.3522219 is
            // 2352221.9 millionths, so both 2352221 and 2352222 pass.
            QVERIFY2(std::abs(row.at(5).toInt() - latMicro) <= 1, qPrintable(row.at(5).toString()));
            QVERIFY2(std::abs(row.at(6).toInt() - lonMicro) <= 1, qPrintable(row.at(6).toString()));
        }
    }

private slots:
    // Runs once before the tests. A failed check here makes Qt Test skip them all, so they can
    // rely on the fixture, the map service and a working web engine.
    void initTestCase()
    {
        m_fx = std::make_unique<DbFixture>();
        QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        QVERIFY2(warmUpWebEngine(), "the web engine did not show a first page");
    }

    // Runs before every test and every data row, so each starts from a newly seeded company
    // whatever the previous one stored.
    void init()
    {
        DB_REQUIRE_CLOUD(*m_fx);
        QVERIFY(m_company.seed(*m_fx));
    }

    void bySearch()
    {
        // Starts at a value that is neither 0 nor 1, so a call that never returned a result can't
        // pass the check below.
        int result = -1;
        QString question;
        // The second lambda makes the call that opens the dialog, the first operates it. Both
        // capture by reference, which lets the outcome be checked once driveModal has returned.
        driveModal(
            [&](QWidget* dialog) {
                const Form f = form(dialog);
                // A failed check returns from the lambda only, skipping the remaining steps on the
                // dialog. It also guards the pointers used below against null.
                QVERIFY(f.pays && f.rue && f.selection && f.confirm && f.view);
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Renseigner son adresse"));
                QVERIFY(!f.rue->isEnabled());
                QVERIFY(!f.confirm->isEnabled());
                QCOMPARE(f.rue->placeholderText(), QStringLiteral("Taper l'adresse complète..."));
                QVERIFY(f.pays->placeholderText().isEmpty());
                QVERIFY(mapReady(f.view));
                QCOMPARE(evalJs(f.view, QStringLiteral("mapService.shown()")).toString(), QStringLiteral("[]"));

                // A typed country without a pick keeps the street field closed.
                QTest::keyClicks(f.pays, QStringLiteral("fr"));
                QVERIFY(pick(f.pays->completer(), QStringLiteral("France")));
                QVERIFY(f.rue->isEnabled());
                QCOMPARE(f.pays->text(), QStringLiteral("France"));

                QTest::keyClicks(f.rue, QStringLiteral("10 rue de rivoli"));
                QVERIFY(waitUntil([&] { return f.rue->completer()->model()->rowCount() == 3; }));
                QVERIFY(!f.confirm->isEnabled());
                QVERIFY(pick(f.rue->completer(), QStringLiteral("10 Rue de Rivoli, 75001 Paris, France")));
                // The choice takes effect asynchronously, so the button has to be waited for
                // before it is clicked.
                QVERIFY(waitUntil([&] { return f.confirm->isEnabled(); }));
                // The suggestions are closed now: a closer for the question.
                ModalCloser closer;
                absorb(closer);
                closer.clickNext(QMessageBox::Yes);
                QVERIFY(closer.waitForHandled(1));
                f.confirm->click();
                question = closer.last().text;
            },
            [&] { result = TovikGUI_Tools::setSocieteAddress(m_company.soc.get()); });
        QCOMPARE(result, 1);
        QCOMPARE(question, QStringLiteral("Confirmer votre adresse?"));
        // The typed text goes out percent-encoded, and the picked country becomes a components
        // filter, with its colon sent as %3A.
        QVERIFY(m_service.requests().contains(
            QStringLiteral("/maps/api/geocode/xml?address=10%20rue%20de%20rivoli&components=country%3AFrance&key=")
            + webKey()));
        // Index 3 is the fourth result in the answer although the completer offered three rows: a
        // row number in the list is not a result index.
        checkStored(fixtureResult(QStringLiteral("geocode_streets.xml"), 3),
                    {"France", "Paris", "75001", "10 Rue de Rivoli", "ChIJ-rivoli"}, 48856613, 2352222);
        // In memory the coordinates are degrees with their full decimals, while the rows checked
        // above hold whole millionths.
        QCOMPARE(m_company.soc->lat, 48.8566135);
        QCOMPARE(m_company.soc->lon, 2.3522219);
    }

    void byMapClick()
    {
        ModalCloser closer;
        absorb(closer);
        int result = -1;
        driveModal(
            [&](QWidget* dialog) {
                const Form f = form(dialog);
                QVERIFY(mapReady(f.view));
                evalJs(f.view, QStringLiteral("mapService.clickMap(45.3, 1.3); true"));
                QVERIFY(waitUntil([&] { return f.confirm->isEnabled(); }));
                QCOMPARE(f.selection->text(), QStringLiteral("7, 87000 Limoges, France"));
                // A map click fills the selection without a country being picked, so the street
                // field stays closed.
                QVERIFY(!f.rue->isEnabled());
                QVERIFY(f.pays->text().isEmpty());

                // A new letter in the country field withdraws the address and keeps the letter.
                QTest::keyClicks(f.pays, QStringLiteral("f"));
                QCOMPARE(f.pays->text(), QStringLiteral("f"));
                QVERIFY(f.selection->text().isEmpty());
                QVERIFY(!f.confirm->isEnabled());
                QVERIFY(!f.rue->isEnabled());

                evalJs(f.view, QStringLiteral("mapService.clickMap(48.8566, 2.35222); true"));
                // The button was checked as disabled after the typed letter, so this wait can't
                // succeed on the state left by the first click.
                QVERIFY(waitUntil([&] { return f.confirm->isEnabled(); }));
                QCOMPARE(f.selection->text(), QStringLiteral("10 Rue de Rivoli, 75001 Paris, France"));
                closer.clickNext(QMessageBox::Yes);
                f.confirm->click();
            },
            [&] { result = TovikGUI_Tools::setSocieteAddress(m_company.soc.get()); });
        QCOMPARE(result, 1);
        checkStored(fixtureResult(QStringLiteral("geocode_full.xml"), 0),
                    {"France", "Paris", "75001", "10 Rue de Rivoli", "ChIJ-rivoli"}, 48856613, 2352222);
    }

    void refusedAddressChangesNothing()
    {
        // Snapshots of both rows, compared at the end to show that a refusal writes nothing.
        const QVariantList localBefore = localAddress();
        const QVariantList cloudBefore = cloudAddress();
        ModalCloser closer;
        absorb(closer);
        int result = -1;
        driveModal(
            [&](QWidget* dialog) {
                const Form f = form(dialog);
                QVERIFY(mapReady(f.view));
                evalJs(f.view, QStringLiteral("mapService.clickMap(48.8566, 2.35222); true"));
                QVERIFY(waitUntil([&] { return f.confirm->isEnabled(); }));
                // The answer is set up before the click, because the click is what brings up the
                // question.
                closer.clickNext(QMessageBox::No);
                f.confirm->click();
                // Refusing keeps the dialog open with the address still confirmable; it takes
                // Escape to end it, and the call then returns 0.
                QVERIFY(dialog->isVisible());
                QVERIFY(f.confirm->isEnabled());
                QTest::keyClick(dialog, Qt::Key_Escape);
            },
            [&] { result = TovikGUI_Tools::setSocieteAddress(m_company.soc.get()); });
        QCOMPARE(result, 0);
        QCOMPARE(closer.last().text, QStringLiteral("Confirmer votre adresse?"));
        QVERIFY(m_company.soc->rawAdresseData.isEmpty());
        QCOMPARE(m_company.soc->lat, 0.0);
        QCOMPARE(localAddress(), localBefore);
        QCOMPARE(cloudAddress(), cloudBefore);
    }

    // Only the raw data differs between rows. startView seeds the same country, town and street
    // each time, so the type in the raw data alone decides whether the stored address or the
    // default hints appear.
    void startView_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("paysPlaceholder");
        QTest::addColumn<QString>("ruePlaceholder");
        QTest::newRow("street address") << "<type>street_address</type><formatted_address>x</formatted_address>"
                                        << "France"
                                        << "12 Rue Haute, Brive";
        QTest::newRow("route") << "<type>route</type>"
                               << "France"
                               << "12 Rue Haute, Brive";
        QTest::newRow("locality only") << "<type>locality</type><type>political</type>"
                                       << ""
                                       << "Taper l'adresse complète...";
    }
    void startView()
    {
        QFETCH(QString, raw);
        QFETCH(QString, paysPlaceholder);
        QFETCH(QString, ruePlaceholder);
        // Seeds over the company from init(). The coordinates are millionths of a degree: 45158800
        // and 1532100 must reach the map as 45.1588 and 1.5321.
        QVERIFY(m_company.seed(*m_fx, {{"rawAdresseData", raw},
                                       {"pays", "France"},
                                       {"ville", "Brive"},
                                       {"adresse", "12 Rue Haute"},
                                       {"lat", 45158800},
                                       {"lon", 1532100}}));
        ModalCloser closer;
        absorb(closer);
        int result = -1;
        driveModal(
            [&](QWidget* dialog) {
                const Form f = form(dialog);
                QCOMPARE(f.pays->placeholderText(), paysPlaceholder);
                QCOMPARE(f.rue->placeholderText(), ruePlaceholder);
                // The map opened on the company, with the start marker.
                const QJsonArray calls = evalJsonArray(f.view, QStringLiteral("mapService.callsJson()"));
                // Read without waiting: the map's first call must already be there when the dialog
                // appears. The marker may come later, hence the wait below.
                QVERIFY(!calls.isEmpty());
                QCOMPARE(calls.first().toObject().value("center").toArray(), QJsonArray({45.1588, 1.5321}));
                QVERIFY(
                    waitUntil([&] { return evalJsonArray(f.view, QStringLiteral("mapService.shown()")).size() == 1; }));
                const QJsonObject marker =
                    evalJsonArray(f.view, QStringLiteral("mapService.shown()")).first().toObject();
                QCOMPARE(marker.value("title").toString(), m_company.soc->nom);
                dialog->close();
            },
            [&] { result = TovikGUI_Tools::setSocieteAddress(m_company.soc.get()); });
        QCOMPARE(result, 0);
        QCOMPARE(m_company.soc->rawAdresseData, raw);
    }

    void mapThatNeverLoadsStillOpens()
    {
        QVERIFY(m_company.seed(*m_fx, {{"rawAdresseData", "<type>route</type>"},
                                       {"pays", "France"},
                                       {"ville", "Brive"},
                                       {"adresse", "12 Rue Haute"}}));
        // Nothing listens on the discard port.
        setSetting(QStringLiteral("mapService/scriptUrl"), QStringLiteral("http://127.0.0.1:9/maps/api/js"));
        int result = -1;
        // Tells a dialog that opened and was closed from a call that returned 0 without showing
        // one.
        bool opened = false;
        QElapsedTimer t;
        t.start();
        driveModal(
            [&](QWidget* dialog) {
                opened = true;
                const Form f = form(dialog);
                QCOMPARE(f.pays->placeholderText(), QStringLiteral("France"));
                dialog->close();
            },
            [&] { result = TovikGUI_Tools::setSocieteAddress(m_company.soc.get()); });
        // Restored before the checks, since a failing one leaves the function and later tests
        // would inherit the dead address.
        setSetting(QStringLiteral("mapService/scriptUrl"), m_service.httpBase() + QStringLiteral("/maps/api/js"));
        QVERIFY(opened);
        QCOMPARE(result, 0);
        // The dialog may open only after the wait for the map has run out; 500 ms are allowed for
        // timer differences.
        QVERIFY(t.elapsed() >= SocieteAddress::MAP_LOAD_WAIT_MS - 500);
    }

    void failedStoreRestoresTheCompany()
    {
        ModalCloser closer;
        absorb(closer);
        int result = -1;
        // The local update fails while the table is away.
        QVERIFY2(m_fx->execLocal(QStringLiteral("RENAME TABLE societe TO societe_away")), "rename");
        driveModal(
            [&](QWidget* dialog) {
                const Form f = form(dialog);
                QVERIFY(mapReady(f.view));
                evalJs(f.view, QStringLiteral("mapService.clickMap(48.8566, 2.35222); true"));
                QVERIFY(waitUntil([&] { return f.confirm->isEnabled(); }));
                // Two boxes follow the click: the confirmation, answered Yes, then the error about
                // the failed store, which is accepted.
                closer.clickNext(QMessageBox::Yes);
                closer.acceptNext();
                f.confirm->click();
            },
            [&] { result = TovikGUI_Tools::setSocieteAddress(m_company.soc.get()); });
        // The table gets its name back before the other checks, because a failure there would
        // leave the following tests without it.
        QVERIFY(m_fx->execLocal(QStringLiteral("RENAME TABLE societe_away TO societe")));
        QCOMPARE(result, 0);
        QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
        // The chosen address must not linger in memory after the failed store: the fields are back
        // to their seeded empty values.
        QVERIFY(m_company.soc->rawAdresseData.isEmpty());
        QVERIFY(m_company.soc->pays.isEmpty());
        QCOMPARE(m_company.soc->lat, 0.0);
        // The cloud row must stay without an address too, so a failed local update leaves both
        // databases in agreement. A null column also reads as an empty string here.
        QCOMPARE(cloudAddress().value(0).toString(), QString());
    }
};

MAPTEST_MAIN(tst_SocieteAddress)
#include "tst_societeaddress.moc"
