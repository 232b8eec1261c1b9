/*
 * Checks that null strings reach the database as empty texts, first with values bound by hand and
 * run through SQL_tools::exec(), then through the writers of SQL_tools. The fixture and the
 * SQL_tools object last for the whole run, while init() empties both tables and inserts one new
 * record before each test and data row. In the table-driven test a Writer value selects the call,
 * and the named columns are then searched for ''.
 */
#include <dbfixture.h>
#include <fichefixture.h>
#include <sql_tools.h>

#include <QSqlQuery>
#include <QtTest>

// Texts the callers hand over as default (null) strings are written as empty texts, not NULL,
// by every writer that takes texts from its caller.
class TestEmptyTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void bindingKeepsTexts();
    void writersWriteEmptyTexts_data();
    void writersWriteEmptyTexts();

private:
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
    uint idFiche = 0;
};

namespace {

constexpr uint kUser = 1;

enum Writer { PatientNames, OrderNote, ProductionNote, Collaborator, ContactAdded, ContactUpdated };

} // namespace

// Lets a Writer travel through addColumn() and QFETCH, which keep values in a QVariant. It stands
// outside the unnamed namespace because the macro specialises a global template.
Q_DECLARE_METATYPE(Writer)

void TestEmptyTexts::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    sql = std::make_unique<SQL_tools>();
    QVERIFY(sql->isLocalDbOpen());
}

void TestEmptyTexts::init()
{
    // The writer test expects a count of exactly 1, which rows left by an earlier row would upset.
    fx->clearLocal({"fiche", "contact"});
    FicheSeed card;
    card.blobs = FicheSeed::Blobs::Light;
    card.idUser = kUser;
    idFiche = fx->insertLocal("fiche", card.localRow());
    QVERIFY(idFiche);
}

void TestEmptyTexts::cleanupTestCase()
{
    // Released in the reverse order of creation, so the fixture outlives the object that works on
    // its database.
    sql.reset();
    fx.reset();
}

void TestEmptyTexts::bindingKeepsTexts()
{
    QVERIFY(!QString::fromLatin1("").isNull());
    // Positional values: a null string is the empty text; a value without type stays NULL.
    QSqlQuery q(fx->local());
    // IS NULL gives 0 for an empty text and 1 for NULL, so the four results must be 0, 1, 1, 1.
    QVERIFY(q.prepare("SELECT ? IS NULL, ? = '', ? IS NULL, ? IS NULL"));
    q.addBindValue(QString());
    q.addBindValue(QString());
    q.addBindValue(QVariant());
    // A null value with a type other than string stays NULL too.
    q.addBindValue(QVariant(QVariant::Int));
    QVERIFY(SQL_tools::exec(q));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    QCOMPARE(q.value(1).toInt(), 1);
    QCOMPARE(q.value(2).toInt(), 1);
    QCOMPARE(q.value(3).toInt(), 1);
    // Named values alike.
    QSqlQuery named(fx->local());
    QVERIFY(named.prepare("SELECT :a IS NULL, :b IS NULL"));
    named.bindValue(":a", QString());
    named.bindValue(":b", QVariant());
    QVERIFY(SQL_tools::exec(named));
    QVERIFY(named.next());
    QCOMPARE(named.value(0).toInt(), 0);
    QCOMPARE(named.value(1).toInt(), 1);
}

void TestEmptyTexts::writersWriteEmptyTexts_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("patient names") << PatientNames << "fiche" << QStringList{"nom", "prenom"};
    QTest::newRow("order note") << OrderNote << "fiche" << QStringList{"note_commande"};
    QTest::newRow("production note") << ProductionNote << "fiche" << QStringList{"note_realisation"};
    QTest::newRow("collaborator") << Collaborator << "fiche" << QStringList{"nom_societe2"};
    const QStringList contact{"contactName",  "contactCplName", "contactZip", "contactCity",
                              "contactPhone", "email",          "adresse"};
    QTest::newRow("contact added") << ContactAdded << "contact" << contact;
    QTest::newRow("contact updated") << ContactUpdated << "contact" << contact;
}

void TestEmptyTexts::writersWriteEmptyTexts()
{
    QFETCH(Writer, writer);
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QStringList nulls, filled;
    // Seven texts, one for each contact column listed in the data rows.
    for (int i = 0; i < 7; ++i) {
        nulls << QString();
        filled << QStringLiteral("x");
    }
    bool ok = false;
    switch (writer) {
    case PatientNames:
        ok = sql->updateNomPatientFicheLocal(idFiche, QString(), QString());
        break;
    case OrderNote:
        ok = sql->ecrireNoteCommande(idFiche, QString());
        break;
    case ProductionNote:
        ok = sql->ecrireNoteRealisation(idFiche, QString());
        break;
    case Collaborator:
        ok = sql->updateCollaborateurLocal(idFiche, 7, QString());
        break;
    case ContactAdded:
        ok = sql->addContactManuel(kUser, nulls);
        break;
    case ContactUpdated:
        // The contact starts with "x" in its texts, so the empty ones found afterwards can only
        // come from the update.
        QVERIFY(sql->addContactManuel(kUser, filled));
        ok = sql->updateContactManuel(fx->scalarLocal("SELECT MAX(IdContact) FROM contact").toUInt(), nulls);
        break;
    }
    QVERIFY(ok);
    for (const QString& column : columns) {
        // In SQL, NULL = '' is not true. A column written as NULL gives a count of 0, and the
        // message names it.
        const QString select = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ''").arg(table, column);
        QVERIFY2(fx->scalarLocal(select).toInt() == 1, qPrintable(column));
    }
}

QTEST_GUILESS_MAIN(TestEmptyTexts)
#include "tst_emptytexts.moc"
