#include "loghandler.h"
#include "testhome.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtConcurrent>
#include <QtTest>

#include <cstring>

Q_LOGGING_CATEGORY(lcPage, "js")
Q_LOGGING_CATEGORY(lcToolkit, "qt.network.ssl")

// Child mode: install the handler, log the given text as a message of the given kind, exit.
// Lets the tests look at standard output and at a folder that cannot be created.
static int childMain(const char* kind, const char* text, bool hold)
{
    qInstallMessageHandler(myMessageOutput);
    if (hold)
        LogFile::holdWhileFolderMissing();
    const QString message = QString::fromUtf8(text);
    const QByteArray k(kind);
    if (k == "debug")
        qDebug().noquote() << message;
    else if (k == "info")
        qInfo().noquote() << message;
    else if (k == "warning")
        qWarning().noquote() << message;
    else if (k == "critical")
        qCritical().noquote() << message;
    else if (k == "terminal")
        qCInfo(lcTerminal).noquote() << message;
    else if (k == "page warning")
        qCWarning(lcPage).noquote() << message;
    else if (k == "page error")
        qCCritical(lcPage).noquote() << message;
    else if (k == "toolkit warning")
        qCWarning(lcToolkit).noquote() << message;
    else if (k == "toolkit critical")
        qCCritical(lcToolkit).noquote() << message;
    else
        return 2;
    // A held entry has not made the folder yet.
    return hold && QDir(LogFile::folder()).exists() ? 3 : 0;
}

class TestLogHandler : public QObject
{
    Q_OBJECT
private:
    QByteArray readLog() const
    {
        QFile f(LogFile::filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeLog(const QByteArray& content) const
    {
        QDir().mkpath(LogFile::folder());
        QFile f(LogFile::filePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    static void log(const QString& message) { myMessageOutput(QtDebugMsg, QMessageLogContext(), message); }

private slots:
    void entryFormat()
    {
        TestHome home;
        QVERIFY(LogFile::filePath().startsWith(home.documents() + "/CHROMALYNE/BDD/"));
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        log(QStringLiteral("éclat\ndeuxième ligne"));
        const QByteArray content = readLog();
        QRegularExpression re(
            QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ) - éclat\ndeuxième ligne\n$"));
        const auto m = re.match(QString::fromUtf8(content));
        QVERIFY2(m.hasMatch(), content.constData());
        const QDateTime stamp = QDateTime::fromString(m.captured(1), Qt::ISODate);
        QCOMPARE(stamp.timeSpec(), Qt::UTC);
        QVERIFY(stamp >= before && stamp <= QDateTime::currentDateTimeUtc().addSecs(1));
    }

    void trimAtExactLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("trimmed");
        QTest::newRow("at limit") << LogFile::SIZE_LIMIT << false;
        QTest::newRow("one above") << LogFile::SIZE_LIMIT + 1 << true;
    }
    void trimAtExactLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, trimmed);
        TestHome home;
        const QByteArray first = "first line\n";
        QByteArray content = first;
        const QByteArray filler(99, 'x');
        while (content.size() + 100 <= size)
            content += filler + '\n';
        content += QByteArray(int(size - content.size() - 1), 'y') + '\n';
        QCOMPARE(qint64(content.size()), size);
        writeLog(content);
        log(QStringLiteral("new"));
        const QByteArray after = readLog();
        QCOMPARE(after.startsWith(first), !trimmed);
        QVERIFY(after.endsWith(" - new\n"));
        const QByteArray kept = trimmed ? content.mid(first.size()) : content;
        QVERIFY(after.startsWith(kept));
        QCOMPARE(after.size(), kept.size() + after.size() - kept.size());
        QCOMPARE(after.count('\n'), kept.count('\n') + 1);
    }

    void oversizedWithoutLineFeedIsEmptied()
    {
        TestHome home;
        writeLog(QByteArray(int(LogFile::SIZE_LIMIT + 10), 'z'));
        log(QStringLiteral("after"));
        const QByteArray after = readLog();
        QVERIFY(after.endsWith(" - after\n"));
        QCOMPARE(after.count('\n'), 1);
        QVERIFY(!after.contains('z'));
    }

    void multiLineMessageLosesOnlyFirstPhysicalLine()
    {
        TestHome home;
        log(QStringLiteral("alpha\nbeta\ngamma"));
        QByteArray content = readLog();
        content += QByteArray(int(LogFile::SIZE_LIMIT), 'p') + '\n';
        writeLog(content);
        log(QStringLiteral("next"));
        const QByteArray after = readLog();
        QVERIFY(after.startsWith("beta\ngamma\n"));
        QVERIFY(after.endsWith(" - next\n"));
    }

    void threadsNeverInterleave()
    {
        TestHome home;
        constexpr int threads = 8, perThread = 150;
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        QList<QFuture<void>> futures;
        for (int t = 0; t < threads; ++t) {
            futures << QtConcurrent::run(&pool, [t] {
                for (int i = 0; i < perThread; ++i)
                    log(QStringLiteral("T%1 M%2 ").arg(t).arg(i) + QString(200, QLatin1Char('a' + t)));
            });
        }
        for (auto& f : futures)
            f.waitForFinished();
        const QList<QByteArray> lines = readLog().split('\n');
        QCOMPARE(lines.size(), threads * perThread + 1);
        QRegularExpression re(QStringLiteral("^\\S+Z - T(\\d) M(\\d+) ([a-h])\\3{199}$"));
        QVector<int> next(threads, 0);
        for (int i = 0; i < lines.size() - 1; ++i) {
            const auto m = re.match(QString::fromLatin1(lines[i]));
            QVERIFY2(m.hasMatch(), lines[i].constData());
            const int t = m.captured(1).toInt();
            QCOMPARE(m.captured(3).at(0), QChar(QLatin1Char('a' + t)));
            QCOMPARE(m.captured(2).toInt(), next[t]++);
        }
    }

    // While held, entries leave the folder as it is; they come first, in order, once it exists.
    void heldWhileFolderMissing()
    {
        TestHome home;
        LogFile::holdWhileFolderMissing();
        log(QStringLiteral("one"));
        log(QStringLiteral("two"));
        QVERIFY(!QDir(LogFile::folder()).exists());
        QVERIFY(QDir().mkpath(LogFile::folder()));
        log(QStringLiteral("three"));
        const QList<QByteArray> lines = readLog().split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].endsWith(" - one"));
        QVERIFY(lines[1].endsWith(" - two"));
        QVERIFY(lines[2].endsWith(" - three"));
        // Holding ended: a missing folder is made again.
        QVERIFY(QDir(LogFile::folder()).removeRecursively());
        log(QStringLiteral("four"));
        QVERIFY(readLog().endsWith(" - four\n"));
    }

    // A process that ends before the folder exists still leaves its entries.
    void heldEntriesWrittenAtExit()
    {
        TestHome home;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--child-held", "terminal", "avant le dossier"});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), QStringLiteral("avant le dossier\n"));
        QVERIFY(QString::fromUtf8(readLog()).endsWith(QStringLiteral(" - avant le dossier\n")));
    }

    void echoesToStdoutAndSurvivesUncreatableFolder_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("normal") << false;
        QTest::newRow("folder cannot be created") << true;
    }
    void echoesToStdoutAndSurvivesUncreatableFolder()
    {
        QFETCH(bool, blocked);
        TestHome home;
        if (blocked) {
            // A file where the CHROMALYNE folder should be: the log folder cannot exist.
            QFile f(home.documents() + "/CHROMALYNE");
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--child-log", "warning", "écho du journal"});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), QStringLiteral("écho du journal\n"));
        QCOMPARE(QFile::exists(LogFile::filePath()), !blocked);
    }

    // Every message reaches the log file; standard output shows only what a person running
    // the program from a terminal needs.
    void terminalShowsOnlyWhatAPersonNeeds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("shown");
        QTest::newRow("debug") << "debug" << false;
        QTest::newRow("information") << "info" << false;
        QTest::newRow("warning") << "warning" << true;
        QTest::newRow("critical") << "critical" << true;
        QTest::newRow("terminal line") << "terminal" << true;
        QTest::newRow("web page's console warning") << "page warning" << false;
        QTest::newRow("web page's console error") << "page error" << false;
        QTest::newRow("toolkit's own warning") << "toolkit warning" << false;
        QTest::newRow("toolkit's own critical") << "toolkit critical" << true;
    }
    void terminalShowsOnlyWhatAPersonNeeds()
    {
        QFETCH(QString, kind);
        QFETCH(bool, shown);
        TestHome home;
        const QString text = QStringLiteral("réponse <GeocodeResponse> du service, ") + kind;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--child-log", kind, text});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), shown ? text + QLatin1Char('\n') : QString());
        QVERIFY(QString::fromUtf8(readLog()).endsWith(QStringLiteral(" - ") + text + QLatin1Char('\n')));
    }
};

int main(int argc, char** argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--child-log") == 0)
        return childMain(argv[2], argv[3], false);
    if (argc > 3 && std::strcmp(argv[1], "--child-held") == 0)
        return childMain(argv[2], argv[3], true);
    QCoreApplication app(argc, argv);
    TestLogHandler t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_loghandler.moc"
