// Shade guide files brought up to date from the cloud's guide table: newer guides rewrite their
// file, new ones are created in the loaded guide folder, and nothing is written elsewhere.

#include "casefixture.h"
#include "image.h"

#include <QDirIterator>

using CaseFixture::Env;

// Runs w->updateShadeGuides() against a real cloud table and a real folder, then judges it by its
// packed return value and the files on disk. Each test starts from the state init() restores: an
// emptied shadeGuides table and only the fixture's guides in the folder. cloudGuide() feeds both
// sides at once, inserting the row and returning the list entry that is passed to the call.
class TestShadeGuides : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void updatesAndCreates();
    void hostileNamesWriteNothing_data();
    void hostileNamesWriteNothing();
    void withoutLoadedGuidesNothingIsWritten();

private:
    QStringList cloudGuide(const QString& name, const QString& date, const QByteArray& data);
    // Names of the guide files on disk, so a count shows whether a file was added, whatever it is
    // called.
    QStringList guideFiles() const;
    QByteArray fileBytes(const QString& name) const;
    std::unique_ptr<Env> env;
    // Stays empty if the environment check in initTestCase() fails; cleanupTestCase() relies on
    // that.
    QString folder;
};

void TestShadeGuides::initTestCase()
{
    env = std::make_unique<Env>();
    QVERIFY2(env->ok(), qPrintable(env->error()));
    folder = QCoreApplication::applicationDirPath() + QStringLiteral("/shade_data");
}

void TestShadeGuides::init()
{
    // The skip comes before any reset, so without a cloud server the test function does not run
    // and the folder is left alone.
    if (!env->fx->cloudOk())
        QSKIP("no cloud test server");
    env->reset();
    env->sql->changeId(DbFixture::cloudLogin());
    env->sql->changePwd(DbFixture::cloudPassword());
    env->fx->clearCloud({QStringLiteral("shadeGuides")});
    // Only the fixture's own guides in the folder, freshly written.
    for (const QString& f : QDir(folder).entryList({QStringLiteral("*.shade_TOVIK")}, QDir::Files))
        QFile::remove(folder + QLatin1Char('/') + f);
    QVERIFY(CaseFixture::writeGuides());
}

void TestShadeGuides::cleanupTestCase()
{
    // Puts back the plain fixture guides, since updatesAndCreates() leaves rewritten and extra
    // files behind.
    if (!folder.isEmpty()) {
        for (const QString& f : QDir(folder).entryList({QStringLiteral("*.shade_TOVIK")}, QDir::Files))
            QFile::remove(folder + QLatin1Char('/') + f);
        CaseFixture::writeGuides();
    }
    // Destroys the Env itself, unlike env->reset() in init(), which calls Env's own method.
    env.reset();
}

QStringList TestShadeGuides::cloudGuide(const QString& name, const QString& date, const QByteArray& data)
{
    // An unreadable date becomes a null QDate in the row, while the returned entry keeps the raw
    // text. That is how "not a date" and the date with a path reach updateShadeGuides().
    const uint id = env->fx->insertCloud(
        QStringLiteral("shadeGuides"),
        {{"version", 1}, {"nom", name}, {"date", QDate::fromString(date, "yyyy-MM-dd")}, {"data", data}});
    return {QString::number(id), QStringLiteral("1"), name, date};
}

QStringList TestShadeGuides::guideFiles() const
{
    QStringList files = QDir(folder).entryList({QStringLiteral("*.shade_TOVIK")}, QDir::Files, QDir::Name);
    return files;
}

QByteArray TestShadeGuides::fileBytes(const QString& name) const
{
    QFile f(folder + QLatin1Char('/') + name);
    // The marker keeps an unreadable or absent file distinct from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void TestShadeGuides::updatesAndCreates()
{
    auto w = env->open(env->insert(CaseFixture::record(FicheSeed())));
    QVERIFY(w);
    QCOMPARE(QDir(w->analyse->dossierTeintes).canonicalPath(), QDir(folder).canonicalPath());
    // Bravo's file is number 1; its bytes are kept to prove that neither Bravo entry touches it.
    const QByteArray before = fileBytes(QStringLiteral("1.shade_TOVIK"));
    const QList<QStringList> list{
        cloudGuide(QStringLiteral("Alpha"), QStringLiteral("2021-03-05"), "short"),     // newer: rewritten
        cloudGuide(QStringLiteral("Bravo"), QStringLiteral("2021-03-04"), "same day"),  // current
        cloudGuide(QStringLiteral("Delta\r"), QStringLiteral("2021-03-06"), "delta"),   // newer, line end ignored
        cloudGuide(QStringLiteral("Echo"), QStringLiteral("2022-01-01"), "echo"),       // new
        cloudGuide(QStringLiteral("alpha"), QStringLiteral("2022-02-02"), "lower"),     // another name: new
        cloudGuide(QStringLiteral("Bravo"), QStringLiteral("not a date"), "unreadable") // current
    };
    const quint64 result = w->updateShadeGuides(list);
    // Two counts share the result, one in the upper and one in the lower 32 bits. Alpha and Delta
    // are rewritten, Echo and alpha are created, so both halves are 2.
    QCOMPARE(result >> 32, quint64(2));
    QCOMPARE(result & 0xFFFFFFFFu, quint64(2));
    QCOMPARE(fileBytes(QStringLiteral("0.shade_TOVIK")), QByteArray("short"));
    QCOMPARE(fileBytes(QStringLiteral("1.shade_TOVIK")), before);
    QCOMPARE(fileBytes(QStringLiteral("3.shade_TOVIK")), QByteArray("delta"));
    // A new file is named from the guide's name and date, joined by an underscore.
    QCOMPARE(fileBytes(QStringLiteral("Echo_2022-01-01.shade_TOVIK")), QByteArray("echo"));
    QCOMPARE(fileBytes(QStringLiteral("alpha_2022-02-02.shade_TOVIK")), QByteArray("lower"));
    // Four fixture guides plus the two created; rewriting adds none.
    QCOMPARE(guideFiles().size(), 6);
    // Guides in memory are not reloaded.
    QCOMPARE(w->analyse->teintiers.size(), 4);
}

void TestShadeGuides::hostileNamesWriteNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("date");
    QTest::newRow("parent folder") << "../x"
                                   << "2022-01-01";
    QTest::newRow("absolute path") << "/x"
                                   << "2022-01-01";
    // Joined as name_date, this would resolve from the guide folder through
    // Foxtrot_2022-01-01/../../y to a file beside the folder, so the date needs checking as well
    // as the name.
    QTest::newRow("date with a path") << "Foxtrot"
                                      << "2022-01-01/../../y";
    // A tab inside the name is refused, whereas the trailing carriage return of Delta in
    // updatesAndCreates() is ignored.
    QTest::newRow("control character") << "Golf\tx"
                                       << "2022-01-01";
}

void TestShadeGuides::hostileNamesWriteNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, date);
    auto w = env->open(env->insert(CaseFixture::record(FicheSeed())));
    QVERIFY(w);
    const QString parent = QFileInfo(folder).absolutePath();
    // The parent is listed too, because a name such as ../x would land there and leave the guide
    // count at 4.
    const QStringList parentBefore = QDir(parent).entryList(QDir::Files);
    // Zero means both packed counts are zero.
    QCOMPARE(w->updateShadeGuides({cloudGuide(name, date, "hostile")}), quint64(0));
    QCOMPARE(guideFiles().size(), 4);
    QCOMPARE(QDir(parent).entryList(QDir::Files), parentBefore);
}

void TestShadeGuides::withoutLoadedGuidesNothingIsWritten()
{
    // No record is opened here, so dossierTeintes is still empty and the call has no target
    // folder, although the guides exist on disk.
    auto w = env->window();
    QVERIFY(w->analyse->dossierTeintes.isEmpty());
    const QStringList filesBefore = QDir(QCoreApplication::applicationDirPath()).entryList(QDir::Files);
    QCOMPARE(w->updateShadeGuides({cloudGuide(QStringLiteral("Echo"), QStringLiteral("2022-01-01"), "echo")}),
             quint64(0));
    QCOMPARE(QDir(QCoreApplication::applicationDirPath()).entryList(QDir::Files), filesBefore);
    QCOMPARE(guideFiles().size(), 4);
}

QTEST_MAIN(TestShadeGuides)
#include "tst_shadeguides.moc"
