#include "programresources.h"

#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Resource paths written whole in the sources of src/: string literals that start with ":/" in
// the code, and element texts that do in the forms. Paths built at run time (with "%1", a
// wildcard, a "<n>" of a comment, or a folder to which a name is added) are left to their own
// tests.
QMap<QString, QStringList> namedPaths(const QString& src)
{
    static const QRegularExpression inCode(QStringLiteral("\"(:/[^\"\\\\]*)\""));
    static const QRegularExpression inForm(QStringLiteral(">(:/[^<]*)<"));
    static const QRegularExpression built(QStringLiteral("[%*<]"));
    QMap<QString, QStringList> found;
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        const QRegularExpression& re = file.endsWith(QLatin1String(".ui")) ? inForm : inCode;
        for (auto m = re.globalMatch(text); m.hasNext();) {
            const QString path = m.next().captured(1);
            if (path.contains(built) || path.endsWith(QLatin1Char('/')))
                continue;
            QStringList& where = found[path];
            const QString name = file.mid(src.size() + 1);
            if (!where.contains(name))
                where << name;
        }
    }
    return found;
}

} // namespace

class tst_Resources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initProgramResources(); }

    void namedPathsExist_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("where");
        const QMap<QString, QStringList> paths = namedPaths(QString::fromUtf8(CHROMALYNE_SOURCE_DIR) + "/src");
        // The scan itself works: the program names pictures of several areas.
        QVERIFY(paths.contains(QStringLiteral(":/Icon/icon/suivant.png")));
        QVERIFY(paths.contains(QStringLiteral(":/Icon/icon/local_next.png")));
        for (auto it = paths.cbegin(); it != paths.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key() << it.value().join(QStringLiteral(", "));
    }
    void namedPathsExist()
    {
        QFETCH(QString, path);
        QFETCH(QString, where);
        QVERIFY2(QFile::exists(path),
                 qPrintable(QStringLiteral("%1, named in %2, is not in the resources").arg(path, where)));
        static const QRegularExpression picture(QStringLiteral("\\.(png|ico|jpg|jpeg|gif|svg|bmp)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        if (picture.match(path).hasMatch()) {
            QImageReader reader(path);
            QVERIFY2(!reader.read().isNull(),
                     qPrintable(QStringLiteral("%1, named in %2: %3").arg(path, where, reader.errorString())));
        }
    }
};

QTEST_MAIN(tst_Resources)
#include "tst_resources.moc"
