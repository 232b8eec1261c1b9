// The list of cases in progress: pages, reachability of every record, filter, tile looks and
// the coupling of the two search boxes.
#include "windowworld.h"

#include <fichebutton.h>
#include <flowlayout.h>
#include <goldenimage.h>
#include <modalcloser.h>
#include <societe.h>
#include <startup.h>
#include <utilisateur.h>

#include <QComboBox>
#include <QGraphicsBlurEffect>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Cloud id given to the one user the world is opened with; a row carrying it in idCloudUser1 or
// idCloudUser2 concerns the logged user.
constexpr uint kUserCloud = 501;
// A cloud id that differs from the logged user's, for a row already assigned to somebody else.
constexpr uint kOtherCloud = 777;

} // namespace

// One window and one database serve all the tests: initTestCase opens them and logs the user in,
// init empties the records and resets the window's list state. A test inserts its rows first, then
// rebuilds the list and reads the tiles back from the layout.
class TestCaseList : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbFixture> m_fx;
    // Built on *m_fx, so it must go before the fixture does: it is declared after it, and
    // cleanupTestCase resets it explicitly.
    std::unique_ptr<WindowWorld> m_world;
    // Old orders are archived by the deadline rules as the list is built; this world has no
    // shade guides, so their loading raises a box that must not block the test.
    ModalCloser m_closer;
    // Local id of the logged user, set in initTestCase. Rows store it in idUser, while the cloud
    // columns take kUserCloud.
    uint m_userId = 0;

    // Usable once initTestCase has opened the world; before that m_world is null.
    Hueward* w() const { return m_world->window; }
    uint companyCloud() const { return w()->company->idCloud; }

    // The tiles in layout order, which is the order the tests compare. The cast drops items that
    // hold no FicheButton. The returned list is a snapshot: a tile later taken out of the layout
    // stays in it.
    QList<FicheButton*> tiles() const
    {
        QList<FicheButton*> out;
        for (int i = 0; i < w()->ficheCoursLayout->count(); ++i)
            if (auto* t = qobject_cast<FicheButton*>(w()->ficheCoursLayout->itemAt(i)->widget()))
                out << t;
        return out;
    }

    // Each tile carries its record number as its accessible name, so this gives the numbers in
    // shown order, as text.
    QStringList shownIds() const
    {
        QStringList out;
        for (FicheButton* t : tiles())
            out << t->accessibleName();
        return out;
    }

    // Inserts many records of the logged user in one transaction.
    bool insertOwn(int count, int avancement = 0)
    {
        QSqlDatabase db = m_fx->local();
        // A single commit for the whole batch keeps 201 inserts quick. With a count of 0 the
        // transaction is empty and the commit alone decides the result.
        db.transaction();
        QSqlQuery q(db);
        q.prepare("INSERT INTO fiche (idUser, avancement, nom, prenom, date_creation, date_modif) "
                  "VALUES (?, ?, 'Patient', 'Test', ?, ?)");
        for (int i = 0; i < count; ++i) {
            // One minute apart, so no two records share a date: the 201st (i = 200) falls at
            // 03:20.
            const QDateTime when = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 60);
            // Values are bound by position and must follow the order of the placeholders; the same
            // date goes in twice, for creation and for last change.
            q.addBindValue(m_userId);
            q.addBindValue(avancement);
            q.addBindValue(when);
            q.addBindValue(when);
            if (!q.exec())
                return false;
        }
        return db.commit();
    }

    // Inserts one record built from defaults and returns its number; the callers take 0 as a
    // failed insert.
    uint insert(const QVariantMap& row)
    {
        QVariantMap r{{"nom", "Nom"},
                      {"prenom", "Prenom"},
                      {"date_creation", QDateTime(QDate(2024, 3, 4), QTime(10, 0), Qt::UTC)},
                      {"date_modif", QDateTime(QDate(2024, 3, 4), QTime(10, 0), Qt::UTC)}};
        // The caller's values replace the defaults of the same name, and other columns, such as a
        // fixed idFiche, are added.
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            r[it.key()] = it.value();
        return m_fx->insertLocal("fiche", r);
    }

    // Builds the list straight from the given filter, without going through a search box. Pending
    // events are then handled, so that layout work queued by the build is done before a test reads
    // the tiles.
    void rebuild(const QString& filter = QString())
    {
        w()->build_fiche_list(filter);
        QApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<DbFixture>();
        QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
        DB_REQUIRE_CLOUD(*m_fx);
        m_world = std::make_unique<WindowWorld>(*m_fx);
        QVERIFY2(m_world->open(true, {{"Martin", "Paul", "Dr.", QString::number(kUserCloud)}}),
                 qPrintable(m_world->why()));
        // The world was opened with a single user, so the highest id is that user's.
        m_userId = m_fx->scalarLocal("SELECT MAX(idUtilisateur) FROM utilisateur").toUInt();
        // Logs the user into the window's own object; the check below proves that the cloud id
        // passed as the fourth field came along.
        QVERIFY(w()->user->connect(m_userId));
        QCOMPARE(w()->user->idCloud, kUserCloud);
        // Later rows are addressed to the company by this id, so it must have one.
        QVERIFY(companyCloud() != 0);
    }

    // Qt Test runs this before each test function and again before each data row. It undoes what
    // earlier tests leave behind: the page size of 3, ids still in the transfer list and a typed
    // search text.
    void init()
    {
        m_fx->clearLocal({"fiche"});
        w()->pageSize = 200;
        w()->downloadList.clear();
        w()->ui->searchCours->clear();
    }

    // Closes the window while the fixture it works on still exists.
    void cleanupTestCase() { m_world.reset(); }

    // Both sides of the page limit of 200: exactly 200 records still make one page, and the 201st
    // opens a second page holding just that one. Without records the page box has no entry at all.
    void pages_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("firstPage");
        QTest::addColumn<int>("lastPage");
        QTest::newRow("none") << 0 << QStringList{} << 0 << 0;
        QTest::newRow("one page") << 200 << QStringList{"Page1/1"} << 200 << 200;
        QTest::newRow("two pages") << 201 << QStringList{"Page1/2", "Page2/2"} << 200 << 1;
    }

    void pages()
    {
        QFETCH(int, records);
        QFETCH(QStringList, items);
        QFETCH(int, firstPage);
        QFETCH(int, lastPage);
        QVERIFY(insertOwn(records));
        rebuild();
        QStringList got;
        for (int i = 0; i < w()->ui->PageficheCours->count(); ++i)
            got << w()->ui->PageficheCours->itemText(i);
        QCOMPARE(got, items);
        // With fewer than two pages there is nothing to choose, so the box is disabled.
        QCOMPARE(w()->ui->PageficheCours->isEnabled(), items.size() >= 2);
        QCOMPARE(tiles().size(), firstPage);
        QVERIFY(w()->ui->fichewidget->isEnabled());
        if (items.size() > 1) {
            // Choosing a page redraws the list within this call, so the tiles can be counted at
            // once.
            w()->ui->PageficheCours->setCurrentIndex(items.size() - 1);
            QCOMPARE(tiles().size(), lastPage);
        }
        for (FicheButton* t : tiles())
            QCOMPARE(t->size(), QSize(250, 130));
    }

    // Records in every state and owner role: walking all pages shows each listable one once.
    void everyRecordOnce()
    {
        const uint company = companyCloud();
        QSet<QString> listable;
        // Inserts a row and notes its number when the list should show it. QVERIFY returns from
        // the lambda alone: a failed insert marks the test as failed, but the loop goes on.
        const auto add = [&](const QVariantMap& row, bool shown) {
            const uint id = insert(row);
            QVERIFY(id != 0);
            if (shown)
                listable.insert(QString::number(id));
        };
        // Seven roles in five states make 35 rows. Four roles are listable, each in two states,
        // which gives 8 expected tiles.
        for (int a : {0, 1, 2, 3, 4}) {
            add({{"avancement", a}, {"idUser", m_userId}}, a == 0 || a == 4); // own draft or send
            // The logged user has the highest local id, so the next number belongs to no one in
            // this world.
            add({{"avancement", a}, {"idUser", m_userId + 1}}, false);        // someone else's
            add({{"avancement", a}, {"idCloudUser1", kUserCloud}, {"idCloudSociete", company}}, a == 1 || a == 2);
            // Assigned to the logged user by name, though the row comes from another company (99).
            add({{"avancement", a}, {"idCloudUser2", kUserCloud}, {"send", 1}, {"idCloudSociete", 99}},
                a == 1 || a == 2);
            // Addressed to the company with no user named yet: still open to the logged user.
            add({{"avancement", a}, {"idCloudSociete2", company}, {"send", 1}, {"idCloudSociete", 99}},
                a == 1 || a == 2);
            // The same row once another user has taken it: no longer listed here.
            add({{"avancement", a}, {"idCloudSociete2", company}, {"send", 1}, {"idCloudUser2", kOtherCloud}}, false);
            // Addressed to the company but with send at 0: the receiving side must not see it.
            add({{"avancement", a}, {"idCloudSociete2", company}, {"send", 0}}, false);
        }
        // Small enough to force paging: 8 tiles at 3 a page give pages of 3, 3 and 2.
        w()->pageSize = 3;
        rebuild();
        QStringList seen;
        const int pages = w()->ui->PageficheCours->count();
        QVERIFY(pages >= 2);
        for (int p = 0; p < pages; ++p) {
            w()->ui->PageficheCours->setCurrentIndex(p);
            QVERIFY(tiles().size() <= 3);
            seen << shownIds();
        }
        // The count catches a record shown on two pages, which the set below would hide; the set
        // catches a wrong or missing record.
        QCOMPARE(seen.size(), listable.size());
        QCOMPARE(QSet<QString>(seen.begin(), seen.end()), listable);
    }

    // A tile taken out of the list (an archived or closed case) leaves no hole: the tiles after
    // it move up into its place.
    void removedTileLeavesNoGap()
    {
        QVERIFY(insertOwn(3));
        // The list's own page has to be in front: Qt does not lay out hidden widgets, and the
        // geometries below would mean nothing.
        w()->ui->UserWidget->hide();
        w()->ui->principalWidget->show();
        w()->ui->fichewidget->setCurrentIndex(0);
        rebuild();
        // Taken before the removal, so the later tiles can still be followed by their old index.
        QList<FicheButton*> shown = tiles();
        QCOMPARE(shown.size(), 3);
        // Waits until the layout has placed the tiles; the second must stand to the right of the
        // first for the shift to be visible.
        QTRY_VERIFY(shown[1]->geometry().left() > shown[0]->geometry().left());
        const QRect first = shown[0]->geometry();
        const QRect second = shown[1]->geometry();
        // Takes the record number, not a position. The removed tile is not touched after this
        // call.
        w()->FicheUIdelete(shown[0]->accessibleName().toUInt());
        QCOMPARE(tiles().size(), 2);
        // The move comes with a later layout pass, hence the wait. The third tile is placed in the
        // same pass, so a plain comparison is enough for it.
        QTRY_COMPARE(shown[1]->geometry(), first);
        QCOMPARE(shown[2]->geometry(), second);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // Matches part of a record number (112) and also part of a surname (X12 of record 7). 112
        // comes first because its default change date, March 2024, is later than the 2023 date of
        // record 7.
        QTest::newRow("record number") << "12" << QStringList{"112", "7"};
        // The stored surname is Dupont: case does not matter.
        QTest::newRow("surname") << "dupont" << QStringList{"5"};
        QTest::newRow("first name") << "Hélène" << QStringList{"7"};
        QTest::newRow("sending practice") << "Azur" << QStringList{"6"};
        QTest::newRow("no match") << "zzz" << QStringList{};
        // An apostrophe would end a quoted SQL text early if it reached the query unescaped.
        QTest::newRow("quote") << "O'Brien" << QStringList{"8"};
    }

    void filter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QVERIFY(insert({{"idFiche", 112}, {"idUser", m_userId}, {"nom", "Bernard"}}));
        QVERIFY(insert({{"idFiche", 5}, {"idUser", m_userId}, {"nom", "Dupont"}, {"prenom", "Marie"}}));
        // A received record, the one row here with a sending practice; it is listed through the
        // company's cloud id, not through idUser.
        QVERIFY(insert({{"idFiche", 6},
                        {"avancement", 1},
                        {"idCloudSociete2", companyCloud()},
                        {"send", 1},
                        {"idCloudSociete", 99},
                        {"nom_societe1", "Cabinet Azur"}}));
        QVERIFY(insert({{"idFiche", 7},
                        {"idUser", m_userId},
                        {"nom", "X12"},
                        {"prenom", "Hélène"},
                        {"date_modif", QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC)}}));
        QVERIFY(insert({{"idFiche", 8},
                        {"idUser", m_userId},
                        {"nom", "O'Brien"},
                        {"date_modif", QDateTime(QDate(2022, 1, 1), QTime(0, 0), Qt::UTC)}}));
        rebuild(filter);
        QCOMPARE(shownIds(), expected);
    }

    // State icons, transfer look and colours of the tiles.
    void looks_data()
    {
        QTest::addColumn<int>("avancement");
        QTest::addColumn<int>("send");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("transferring");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("colour");
        // Number of description lines: patient and creation date, plus a line for the other
        // practice when the record has one.
        QTest::addColumn<int>("lines");
        QTest::newRow("draft") << 0 << 0 << false << false << false << "null"
                               << "black" << 2;
        QTest::newRow("draft from a file") << 0 << 2 << false << false << false << "cadenas"
                                           << "black" << 2;
        // A draft keeps its icon during a transfer, so the blur alone tells the two apart; shipped
        // and validated records switch to the upload icon.
        QTest::newRow("draft in transfer") << 0 << 0 << false << false << true << "null"
                                           << "black" << 2;
        QTest::newRow("sent, not fetched") << 1 << 0 << false << false << false << "cloud1"
                                           << "rgb(1,130,180)" << 3;
        QTest::newRow("sent, fetched") << 1 << 1 << false << false << false << "cloud2"
                                       << "rgb(1,130,180)" << 3;
        QTest::newRow("sent, taken") << 1 << 1 << true << false << false << "cloud3"
                                     << "rgb(1,130,180)" << 3;
        // Same state and send value as the fetched case, seen from the receiving side: the icon is
        // the same but the colour turns grey.
        QTest::newRow("incoming, waiting") << 1 << 1 << false << true << false << "cloud2"
                                           << "grey" << 3;
        QTest::newRow("shipped, taken") << 2 << 1 << true << false << false << "cloud3"
                                        << "rgb(17,150,12)" << 3;
        QTest::newRow("shipped in transfer") << 2 << 0 << false << false << true << "upload"
                                             << "rgb(17,150,12)" << 3;
        QTest::newRow("shipped on the cloud") << 2 << 0 << false << false << false << "cloud"
                                              << "rgb(17,150,12)" << 3;
        QTest::newRow("validated in transfer") << 4 << 0 << false << false << true << "upload"
                                               << "rgb(17,150,12)" << 2;
    }

    void looks()
    {
        QFETCH(int, avancement);
        QFETCH(int, send);
        QFETCH(bool, taken);
        QFETCH(bool, incoming);
        QFETCH(bool, transferring);
        QFETCH(QString, icon);
        QFETCH(QString, colour);
        QFETCH(int, lines);
        // Changed today: no order deadline is near.
        QVariantMap row{{"avancement", avancement},    {"send", send},
                        {"idCloudFiche", 40},          {"nom", "Dupont"},
                        {"prenom", "Marie"},           {"nom_societe1", "Cabinet Azur"},
                        {"nom_societe2", "Labo Nord"}, {"date_modif", QDateTime::currentDateTimeUtc()}};
        // Drafts and validated records belong to the local user and have no other practice, which
        // is why their description has two lines.
        if (avancement == 0 || avancement == 4) {
            row["idUser"] = m_userId;
            row["nom_societe1"] = "";
            row["nom_societe2"] = "";
        } else if (incoming) {
            // Received: the company is the addressee and 99 the sender.
            row["idCloudSociete2"] = companyCloud();
            row["idCloudSociete"] = 99;
        } else {
            // Sent by the logged user from the company itself.
            row["idCloudUser1"] = kUserCloud;
            row["idCloudSociete"] = companyCloud();
        }
        if (taken)
            row["idCloudUser2"] = 600;
        const uint id = insert(row);
        QVERIFY(id);
        // Must precede the rebuild, as the tile gets its transfer look while the list is built.
        if (transferring)
            w()->downloadList << id;
        rebuild();
        QCOMPARE(tiles().size(), 1);
        FicheButton* t = tiles().first();
        QCOMPARE(t->accessibleName(), QString::number(id));
        QCOMPARE(t->getFicheId(), id);
        QCOMPARE(t->titleLabel()->text(), "Fiche : " + QString::number(id));
        const QImage shown = t->iconLabel()->pixmap(Qt::ReturnByValue).toImage();
        const QImage wanted = QIcon(":/Icon/icon/" + icon + ".png").pixmap(20, 20).toImage();
        // A missing icon file would give a null image, and an equally empty tile icon would then
        // pass the comparison.
        QVERIFY(!wanted.isNull());
        // Both are brought to one pixel format, since the comparison concerns the picture and not
        // how it is stored.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32), wanted.convertToFormat(QImage::Format_ARGB32));
        QVERIFY(t->styleSheet().contains("color: " + colour + ";"));
        QCOMPARE(qobject_cast<QGraphicsBlurEffect*>(t->graphicsEffect()) != nullptr, transferring);
        const QStringList description = t->descriptionLabel()->text().split('\n');
        QCOMPARE(description.size(), lines);
        QCOMPARE(description.first(), QString("Patient : Dupont Marie"));
        // The line names the other side: the sender (nom_societe1) for a received record, the
        // addressee (nom_societe2) for a sent one.
        if (lines == 3)
            QCOMPARE(description.at(1), QString(incoming ? "Avec : Cabinet Azur" : "Avec : Labo Nord"));
        QVERIFY(description.last().startsWith("Créée le : "));
    }

    // The tiles as the list shows them, under the program's style sheet: states, colours, icons
    // and the transfer look, drawn as they were.
    void shownLook()
    {
        // The tile prints the creation date in local time, so the drawing depends on the zone;
        // tzset makes the C library read the changed variable.
        qputenv("TZ", "UTC");
        tzset();
        const QString before = qApp->styleSheet();
        qApp->setStyleSheet(QString::fromLatin1(Startup::STYLE_SHEET));
        // A failed check returns from the test early; the guard still restores the style sheet and
        // the zone for the tests that follow.
        const auto restore = qScopeGuard([&] {
            qApp->setStyleSheet(before);
            qunsetenv("TZ");
            tzset();
        });
        const QDateTime today = QDateTime::currentDateTimeUtc();
        const QVariantMap own{{"idUser", m_userId}, {"nom_societe1", ""}, {"nom_societe2", ""}};
        const QVariantMap sent{{"idCloudUser1", kUserCloud},
                               {"idCloudSociete", companyCloud()},
                               {"nom_societe1", "Cabinet Azur"},
                               {"nom_societe2", "Labo Nord"}};
        struct Shown
        {
            const char* name;
            QVariantMap row;
            bool transferring;
        };
        QList<Shown> rows{{"draft", own, false},
                          {"draft-in-transfer", own, true},
                          {"incoming-waiting",
                           {{"avancement", 1},
                            {"send", 1},
                            {"idCloudSociete2", companyCloud()},
                            {"idCloudSociete", 99},
                            {"nom_societe1", "Cabinet Azur"}},
                           false},
                          {"shipped-taken", sent, false}};
        // Adds the shipped and taken state to the shared sent row, in this entry alone.
        rows[3].row.insert({{"avancement", 2}, {"send", 1}, {"idCloudUser2", 600}});
        // Links each new record number to its picture name, so a tile finds its reference image
        // wherever it stands in the list.
        QHash<uint, QString> names;
        for (int i = 0; i < rows.size(); ++i) {
            QVariantMap row = rows.at(i).row;
            // Adds the common fields to a copy of the row. Each record is one second older than
            // the one before, which gives the list a definite order.
            row.insert({{"idCloudFiche", 40},
                        {"nom", "Lefèvre-Dumont"},
                        {"prenom", "Hélène"},
                        {"date_creation", QDateTime(QDate(2024, 3, 4), QTime(10, 0), Qt::UTC)},
                        {"date_modif", today.addSecs(-i)}});
            const uint id = insert(row);
            QVERIFY(id);
            names.insert(id, QString::fromLatin1(rows.at(i).name));
            if (rows.at(i).transferring)
                w()->downloadList << id;
        }
        rebuild();
        QCOMPARE(tiles().size(), rows.size());
        for (FicheButton* t : tiles()) {
            QVERIFY(t->isVisible());
            // The record numbers change from run to run: the title is drawn without its number.
            t->setText(QStringLiteral("Fiche : "));
            // Lets the tile lay out its changed title before it is drawn.
            QCoreApplication::processEvents();
            GOLDEN_COMPARE(t->grab().toImage(), QStringLiteral("list-tile-") + names.value(t->getFicheId()));
        }
    }

    void creationDateInLocalTime()
    {
        qputenv("TZ", "Asia/Tokyo");
        tzset();
        // Nine hours lie between the stored time and Tokyo: 23:30 on 6 May, taken as UTC, shows as
        // 08:30 on 7 May, so the day must change too.
        QVERIFY(insert({{"idUser", m_userId}, {"date_creation", QDateTime(QDate(2024, 5, 6), QTime(23, 30))}}));
        rebuild();
        const QString last = tiles().value(0)->descriptionLabel()->text().split('\n').last();
        // The zone is reset before the comparison, because a failing QCOMPARE leaves the function
        // at once.
        qunsetenv("TZ");
        tzset();
        QCOMPARE(last, QString("Créée le : 07/05/2024 - 08:30"));
    }

    void searchBoxesCoupled_data()
    {
        QTest::addColumn<bool>("fromArchives");
        QTest::newRow("Return in the case search") << false;
        QTest::newRow("Return in the archive search") << true;
    }

    void searchBoxesCoupled()
    {
        QFETCH(bool, fromArchives);
        QVERIFY(insert({{"idUser", m_userId}, {"nom", "Dupont"}}));
        QVERIFY(insert({{"idUser", m_userId}, {"nom", "Durand"}}));
        // Whichever box takes the Return key, the result must be the same: the text ends up in the
        // case search, the archive search is empty and the list is filtered.
        QLineEdit* box = fromArchives ? w()->ui->searchtermine : w()->ui->searchCours;
        box->setText(QStringLiteral("dupont"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(w()->ui->searchCours->text(), QString("dupont"));
        QCOMPARE(w()->ui->searchtermine->text(), QString());
        // Durand is filtered out, which shows that the key press rebuilt the list and did not
        // merely copy the text.
        QCOMPARE(tiles().size(), 1);
        QVERIFY(tiles().first()->descriptionLabel()->text().contains("Dupont"));
    }
};

// Creates the application object the widgets need and runs the private slots in the order they are
// declared. The class lives in this source file, so its meta-object code is included right after.
QTEST_MAIN(TestCaseList)
#include "tst_caselist.moc"
