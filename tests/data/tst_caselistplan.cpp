// The case list and its counts must stay fast on a laboratory's table: the server has to serve
// the list's order and its membership conditions from one index without sorting, and the
// counts from that index alone, without reading the wide rows. A plan that sorts or reads the
// rows takes seconds at 50,000 records (see the case-list benchmark).
#include <dbfixture.h>
#include <fichefixture.h>
#include <sql_tools.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

class TestCaseListPlan : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        fx = std::make_unique<DbFixture>();
        QVERIFY2(fx->ok(), qPrintable(fx->error()));
        fx->clearLocal({"fiche"});
        // Records of a laboratory: own ones in preparation, sent, received, closed, each with
        // a contour and small measurement blobs (rows as wide as they get in their pages: on
        // narrow rows a small table is cheaper to scan and sort, and the server rightly does).
        QList<QVariantMap> rows;
        const QDateTime base(QDate(2021, 1, 1), QTime(8, 0), Qt::UTC);
        for (int i = 0; i < 3000; ++i) {
            FicheSeed card;
            card.blobs = FicheSeed::Blobs::Light;
            card.seed = uint(i % 20);
            card.avancement = uint(i % 5);
            card.idUser = i % 7 == 0 ? 2 : 1;
            card.idCloudUser1 = i % 5 == 0 ? 0 : (i % 3 == 0 ? 101 : 300);
            card.idCloudSociete2 = i % 5 == 0 || i % 5 == 4 ? 0 : 501;
            card.idCloudUser2 = i % 4 == 1 ? 102 : 0;
            card.send = i % 5 == 0 ? 0 : 1;
            card.date_creation = base.addSecs(1800 * i);
            // Many records share a modification time: the id decides their order.
            card.date_modif = base.addSecs(3600 * (i / 3));
            card.nom = QStringLiteral("Patient%1").arg(i);
            rows << card.localRow();
        }
        QString error;
        QCOMPARE(FicheFixture::insert(fx->local(), "fiche", rows, &error).size(), rows.size());
        QVERIFY(fx->execLocal("ANALYZE TABLE fiche"));
    }

    // EXPLAIN of the statements the program runs (the list, its count, the current-case count),
    // with the values bound as the program binds them.
    void plans_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("countOnly");
        const QString member =
            QStringLiteral("((avancement IN (0, 4) AND idUser = ?) OR (avancement IN (1, 2, 3) AND ("
                           "(idCloudUser1 = ? AND idCloudUser1 > 0) OR (idCloudUser2 = ? AND idCloudUser2 > 0)"
                           " OR (idCloudSociete2 = ? AND idCloudSociete2 > 0 AND idCloudUser2 = 0 AND send = 1))))");
        QTest::newRow("page") << QStringLiteral("SELECT idFiche, avancement, nom FROM fiche WHERE ") + member
                                     + QStringLiteral(" ORDER BY date_modif DESC, idFiche ASC LIMIT 0, 200")
                              << false;
        QTest::newRow("list count") << QStringLiteral("SELECT COUNT(*) FROM fiche WHERE ") + member << true;
        QTest::newRow("current count")
            << QStringLiteral("SELECT COUNT(*) FROM fiche WHERE avancement IN (0, 1, 2) AND ") + member << true;
    }
    void plans()
    {
        QFETCH(QString, statement);
        QFETCH(bool, countOnly);
        QSqlQuery q(fx->local());
        QVERIFY(q.prepare(QStringLiteral("EXPLAIN ") + statement));
        for (const QVariant& v : {QVariant(1u), QVariant(101u), QVariant(101u), QVariant(501u)})
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        const QString key = q.record().value(QStringLiteral("key")).toString();
        const QString extra = q.record().value(QStringLiteral("Extra")).toString();
        QVERIFY2(key == QLatin1String("idx_fiche_list"), qPrintable(key + QStringLiteral(" / ") + extra));
        QVERIFY2(!extra.contains(QLatin1String("filesort")), qPrintable(extra));
        if (countOnly)
            QVERIFY2(extra.contains(QLatin1String("Using index")), qPrintable(extra));
    }

    // The pages of the program's own statement follow one another without gap or repeat, in
    // the list's order, also among records modified at the same time.
    void pagesAreStable()
    {
        SQL_tools sql;
        const uint total = sql.countFicheCoursFromUser(1, QString(), 101, 501);
        QVERIFY(total > 600);
        QList<uint> ids;
        QList<QDateTime> dates;
        for (int page = 0; page * 200 < int(total) + 200; ++page) {
            QSqlQuery q = sql.selectFicheCoursFromUser(1, QString(), 101, 501, page, 200);
            while (q.next()) {
                ids << q.value(0).toUInt();
                dates << q.value(12).toDateTime();
            }
        }
        QCOMPARE(uint(ids.size()), total);
        for (int i = 1; i < ids.size(); ++i) {
            const bool ordered = dates[i - 1] > dates[i] || (dates[i - 1] == dates[i] && ids[i - 1] < ids[i]);
            QVERIFY2(ordered, qPrintable(QStringLiteral("rows %1 and %2").arg(ids[i - 1]).arg(ids[i])));
        }
    }

    // The warm-up started with the first list reads every record's row and leaves the list as
    // it was.
    void warmUpReadsEveryRecord()
    {
        SQL_tools sql;
        QSqlQuery before = sql.selectFicheCoursFromUser(1, QStringLiteral("Patient1"), 101, 501, 0, 200);
        QList<uint> ids;
        while (before.next())
            ids << before.value(0).toUInt();
        QFuture<qint64> warm = sql.warmCaseList();
        QCOMPARE(warm.result(), qint64(3000));
        QSqlQuery after = sql.selectFicheCoursFromUser(1, QStringLiteral("Patient1"), 101, 501, 0, 200);
        QList<uint> again;
        while (after.next())
            again << after.value(0).toUInt();
        QVERIFY(!ids.isEmpty());
        QCOMPARE(again, ids);
    }

    void cleanupTestCase() { fx.reset(); }

private:
    std::unique_ptr<DbFixture> fx;
};

QTEST_GUILESS_MAIN(TestCaseListPlan)
#include "tst_caselistplan.moc"
