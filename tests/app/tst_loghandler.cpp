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
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lines of 100 bytes up to `size`, the last one shortened to end there.
    static QByteArray filler(qint64 size)
    {
        QByteArray content;
        content.reserve(int(size));
        const QByteArray line = QByteArray(99, 'x') + '\n';
        while (content.size() + line.size() <= size)
            content += line;
        if (content.size() < size)
            content += QByteArray(int(size - content.size() - 1), 'y') + '\n';
        return content;
    }
    // The bytes of one entry: time stamp, " - ", the message, a line feed.
    static qint64 entrySize(const QByteArray& message) { return 20 + 3 + message.size() + 1; }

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

    // An entry that would take the log past its limit moves it whole to the previous log, in
    // one step; the entry and the ones after it start the new log.
    void rotationAtTheLimit_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<qint64>("spare"); // what the log leaves free under its limit
        QTest::addColumn<bool>("rotated");
        QTest::newRow("entry fills the log to its limit") << QByteArray("new") << entrySize("new") << false;
        QTest::newRow("entry one byte too long") << QByteArray("new") << entrySize("new") - 1 << true;
        QTest::newRow("several lines, never split") << QByteArray("alpha\nbeta\ngamma") << qint64(10) << true;
    }
    void rotationAtTheLimit()
    {
        QFETCH(QByteArray, message);
        QFETCH(qint64, spare);
        QFETCH(bool, rotated);
        TestHome home;
        const QByteArray content = filler(LogFile::SIZE_LIMIT - spare);
        writeLog(content);
        log(QString::fromUtf8(message));
        const QByteArray entry = " - " + message + '\n';
        const QByteArray after = readLog();
        QCOMPARE(QFile::exists(LogFile::previousFilePath()), rotated);
        if (rotated) {
            QCOMPARE(readFile(LogFile::previousFilePath()), content);
            QCOMPARE(qint64(after.size()), entrySize(message));
            QVERIFY(after.endsWith(entry));
        } else {
            QCOMPARE(qint64(after.size()), LogFile::SIZE_LIMIT);
            QVERIFY(after.startsWith(content));
            QVERIFY(after.endsWith(entry));
        }
        // The next entry follows in the new log; a log filled to its limit is moved aside.
        log(QStringLiteral("later"));
        QCOMPARE(readFile(LogFile::previousFilePath()), rotated ? content : after);
        QCOMPARE(readLog().startsWith(after), rotated);
        QVERIFY(readLog().endsWith(" - later\n"));
        QCOMPARE(qint64(readLog().size()), (rotated ? after.size() : 0) + entrySize("later"));
    }

    // A log already past its limit (a program of before let it grow) is moved aside by the first
    // entry; a second rotation replaces the previous log, so two files at most.
    void oversizedLogAtStart_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("lines, half again the limit") << filler(LogFile::SIZE_LIMIT * 3 / 2);
        QTest::newRow("no line feed at all") << QByteArray(int(LogFile::SIZE_LIMIT + 10), 'z');
    }
    void oversizedLogAtStart()
    {
        QFETCH(QByteArray, content);
        TestHome home;
        writeLog(content);
        QFile old(LogFile::previousFilePath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older previous log\n");
        old.close();
        log(QStringLiteral("after"));
        QCOMPARE(readFile(LogFile::previousFilePath()), content);
        QCOMPARE(readLog().count('\n'), 1);
        QVERIFY(readLog().endsWith(" - after\n"));

        const QByteArray full = filler(LogFile::SIZE_LIMIT - 5);
        writeLog(full);
        log(QStringLiteral("second"));
        QCOMPARE(readFile(LogFile::previousFilePath()), full);
        QVERIFY(readLog().endsWith(" - second\n"));
        QCOMPARE(QDir(LogFile::folder()).entryList(QDir::Files), (QStringList{"qy.log", "qy.log.1"}));
    }

    // The previous log's name taken by a folder that cannot go: the log starts afresh rather
    // than grow past its limit.
    void previousLogCannotBeReplaced()
    {
        TestHome home;
        QVERIFY(QDir().mkpath(LogFile::previousFilePath() + "/inside"));
        writeLog(filler(LogFile::SIZE_LIMIT - 5));
        log(QStringLiteral("after"));
        QCOMPARE(readLog().count('\n'), 1);
        QVERIFY(readLog().endsWith(" - after\n"));
        QVERIFY(QFileInfo(LogFile::previousFilePath()).isDir());
    }

    // One message, however long, takes a bounded entry, cut at a character and marked.
    void longMessageCut_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("cut");
        QTest::newRow("at the cap") << QString(LogFile::MAX_MESSAGE_BYTES, QLatin1Char('m')) << false;
        QTest::newRow("one byte over") << QString(LogFile::MAX_MESSAGE_BYTES + 1, QLatin1Char('m')) << true;
        // "é" takes two bytes: the cap falls inside one.
        QTest::newRow("a character across the cap")
            << QLatin1Char('a') + QString(LogFile::MAX_MESSAGE_BYTES / 2, QChar(0xe9)) << true;
        QTest::newRow("a megabyte") << QString(1 << 20, QLatin1Char('g')) << true;
    }
    void longMessageCut()
    {
        QFETCH(QString, message);
        QFETCH(bool, cut);
        TestHome home;
        log(message);
        const QByteArray entry = readLog();
        const QByteArray utf8 = message.toUtf8();
        const QByteArray mark = QStringLiteral("\u2026 [cut, %1 bytes in all]\n").arg(utf8.size()).toUtf8();
        QCOMPARE(entry.endsWith(mark), cut);
        if (!cut) {
            QVERIFY(entry.endsWith(" - " + utf8 + '\n'));
            return;
        }
        const QByteArray kept = entry.mid(23).chopped(mark.size());
        QVERIFY(kept.size() <= LogFile::MAX_MESSAGE_BYTES);
        QVERIFY(kept.size() >= LogFile::MAX_MESSAGE_BYTES - 3);
        QVERIFY(utf8.startsWith(kept));
        QCOMPARE(QString::fromUtf8(kept).toUtf8(), kept); // whole characters only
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
