/*
 * Checks what the program settles as it starts: which translation catalogues serve a locale, the
 * date formats of a country, the version constants, the cleaning of file names, and the closing of
 * a window on a termination signal. Translator tests fill a temporary program folder, hand two
 * translators to Startup::installTranslators, look texts up in them and then take them out of the
 * application. The executable is also its own helper: dateFormatsByCountry starts it again under
 * another locale, and main then prints the date formats instead of running the tests.
 */
#include "startup.h"
#include "tovik_globals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>

// A window that refuses to close a given number of times (a long operation running).
class BusyWindow : public QWidget
{
public:
    // Counts down at each close request and goes below zero once used up, which still means
    // accept: with 2, the first two requests are ignored and the third is accepted.
    int refusals = 0;
    int asked = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Counted before the decision, so refused and accepted requests both show in the total.
        ++asked;
        if (refusals-- > 0)
            event->ignore();
        else
            event->accept();
    }
};

// The private slots are the tests; one with a "_data" partner runs once per row of it. makeAppDir
// is a plain private function, so the test runner does not call it.
class TestStartup : public QObject
{
    Q_OBJECT
private:
    // A program folder with "lang" and "translations" holding the given catalogues.
    static void makeAppDir(const QString& dir, const QStringList& lang, const QStringList& translations)
    {
        QDir(dir).mkpath("lang");
        QDir(dir).mkpath("translations");
        for (const QString& n : lang)
            QVERIFY(QFile::copy(QString(TEST_QM_DIR) + "/" + n, dir + "/lang/" + n));
        for (const QString& n : translations) {
            // Only two toolkit catalogues serve as sources: a name starting with "qt_fr" gets the
            // French one, whatever else is asked for gets the English one. A failed check in here
            // marks the test as failed but returns from this helper only.
            const QString src = n.startsWith("qt_fr") ? "qt_fr.qm" : "qt_en.qm";
            QVERIFY(QFile::copy(QString(TEST_QM_DIR) + "/" + src, dir + "/translations/" + n));
        }
    }

private slots:
    void translatorChoice_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("lang");
        QTest::addColumn<QString>("language");
        // Looked up in the application translator alone, so an empty text means that it holds no
        // translation and the French source text stays on screen.
        QTest::addColumn<QString>("appText"); // what the application catalogue gives for "Bonjour"
        QTest::addColumn<QString>("qtText");  // what the toolkit catalogue gives
        // True when no catalogue matched the locale, even if the English one is missing too, as
        // the last two rows show. French counts as no fallback although it has no catalogue.
        QTest::addColumn<bool>("fallback");
        const QStringList all{"de.qm", "en.qm"};
        QTest::newRow("fr_FR: no app catalogue") << "fr_FR" << all << "fr"
                                                 << ""
                                                 << "Bonjour (qt)" << false;
        // The toolkit text is empty because the folder has no German toolkit catalogue, and
        // neither the French nor the English one is put in its place.
        QTest::newRow("de_DE with de") << "de_DE" << all << "de"
                                       << "Hallo"
                                       << "" << false;
        QTest::newRow("de_DE without de") << "de_DE" << QStringList{"en.qm"} << "de"
                                          << "Hello"
                                          << "Hello (qt)" << true;
        // Same texts as the row above; only the flag tells a real match from the fallback.
        QTest::newRow("en_US matched by loop") << "en_US" << QStringList{"en.qm"} << "en"
                                               << "Hello"
                                               << "Hello (qt)" << false;
        // No English catalogue either: the interface stays French, and so do the toolkit's texts.
        QTest::newRow("de_DE without any catalogue") << "de_DE" << QStringList{} << "de"
                                                     << ""
                                                     << "Bonjour (qt)" << true;
        QTest::newRow("C without any catalogue") << "C" << QStringList{} << "C"
                                                 << ""
                                                 << "Bonjour (qt)" << true;
    }
    void translatorChoice()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, lang);
        QFETCH(QString, language);
        QFETCH(QString, appText);
        QFETCH(QString, qtText);
        QFETCH(bool, fallback);
        QTemporaryDir dir;
        // Both toolkit catalogues are there in every row, so the toolkit text depends on the
        // language chosen and not on what is available.
        makeAppDir(dir.path(), lang, {"qt_fr.qm", "qt_en.qm"});
        QTranslator app, qt;
        const auto choice = Startup::installTranslators(app, qt, QLocale(locale), dir.path());
        QCOMPARE(choice.language, language);
        QCOMPARE(choice.usedEnglishFallback, fallback);
        QCOMPARE(app.translate("Test", "Bonjour"), appText);
        QCOMPARE(qt.translate("Test", "Bonjour"), qtText);
        QCoreApplication::removeTranslator(&app);
        QCoreApplication::removeTranslator(&qt);
    }

    // Without catalogues beside the program, the toolkit's own folder gives its French texts.
    void toolkitCatalogueFromTheSystem_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("fr_FR") << "fr_FR";
        // With no application catalogue the interface stays in French, so the toolkit must speak
        // French for this locale as well.
        QTest::newRow("C, French interface") << "C";
    }
    void toolkitCatalogueFromTheSystem()
    {
        QFETCH(QString, locale);
        // Left empty on purpose: without "lang" and "translations" folders, the texts can only
        // come from the toolkit's own folder.
        QTemporaryDir dir;
        QTranslator app, qt;
        Startup::installTranslators(app, qt, QLocale(locale), dir.path());
        // Checked first so that a machine lacking the toolkit's translations fails with the name
        // of the package to install, not with a puzzling text mismatch.
        QVERIFY2(!qt.isEmpty(), qPrintable(QLibraryInfo::location(QLibraryInfo::TranslationsPath)
                                           + " holds no French catalogue (package qttranslations5-l10n)"));
        QCOMPARE(qt.translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
        // Goes through the application, not the translator object, which proves that the
        // translator was installed and not just loaded.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Ouvrir"));
        QCoreApplication::removeTranslator(&app);
        QCoreApplication::removeTranslator(&qt);
    }

    void failedLoadLeavesTranslatorEmpty()
    {
        QTemporaryDir dir;
        makeAppDir(dir.path(), {"en.qm"}, {});
        // The name starts with the language but does not end in ".qm", and the contents cannot be
        // loaded: the search still takes it as the German catalogue, so the valid en.qm is not
        // used.
        QFile bad(dir.path() + "/lang/de.broken");
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a catalogue");
        bad.close();
        QTranslator app, qt;
        const auto choice = Startup::installTranslators(app, qt, QLocale("de_DE"), dir.path());
        QVERIFY(!choice.usedEnglishFallback); // found, although its load failed
        QVERIFY(app.isEmpty());
        QCoreApplication::removeTranslator(&app);
        QCoreApplication::removeTranslator(&qt);
    }

    void dateFormatsByCountry_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("dash");
        QTest::newRow("United States") << "en_US"
                                       << "MM/dd/yyyy"
                                       << "MM-dd-yyyy";
        // Same language as the United States but day first: the country decides the order, not the
        // language.
        QTest::newRow("Canada") << "en_CA"
                                << "dd/MM/yyyy"
                                << "dd-MM-yyyy";
        QTest::newRow("United Kingdom") << "en_GB"
                                        << "dd/MM/yyyy"
                                        << "dd-MM-yyyy";
        QTest::newRow("France") << "fr_FR"
                                << "dd/MM/yyyy"
                                << "dd-MM-yyyy";
    }
    void dateFormatsByCountry()
    {
        QFETCH(QString, locale);
        QFETCH(QString, format);
        QFETCH(QString, dash);
        QCOMPARE(Tovik_Globals::dateFormatFor(QLocale(locale)), format);
        QCOMPARE(Tovik_Globals::dateFormatDashFor(QLocale(locale)), dash);
        // The constants follow the system locale of the process at its start.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides the other locale variables, so settings inherited from the session
        // cannot change the child's result.
        env.insert("LC_ALL", locale + ".UTF-8");
        env.insert("LANG", locale + ".UTF-8");
        child.setProcessEnvironment(env);
        // Runs this same executable, since constants already set in this process cannot show
        // another locale. For en_US the child must print "MM/dd/yyyy MM-dd-yyyy"; trimming drops
        // the line end.
        child.start(QCoreApplication::applicationFilePath(), {"--print-formats"});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(QString::fromLatin1(child.readAllStandardOutput()).trimmed(), format + " " + dash);
    }

    void constants()
    {
        QCOMPARE(Tovik_Globals::INTERNAL_VERSION, QStringLiteral("1.201_r02_MAC"));
        QCOMPARE(Tovik_Globals::COMMERCIAL_VERSION, 1.201);
        QVERIFY(!Tovik_Globals::ENVIRONMENT_NAME.isEmpty());
        // Pins the length of the style sheet: an edit that adds or removes characters must change
        // this number too.
        QCOMPARE(QString::fromLatin1(Startup::STYLE_SHEET).size(), 310);
    }

    void removeUnwantedCharacters_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Outer blanks go first, then each forbidden character becomes one "_": the colon, slash
        // and question mark give three, while the blank after the colon stays.
        QTest::newRow("blanks, colon, slash, question mark") << "  Dupont: a/b? "
                                                             << "Dupont_ a_b_";
        // Nothing is left after trimming, and no substitute name is made up: callers can get an
        // empty string.
        QTest::newRow("white space only") << " \t \n"
                                          << "";
        QTest::newRow("all nine") << "\\/:*?\"<>|"
                                  << "_________";
        QTest::newRow("accents, dots and inner spaces stay") << "Élodie Müller.v2 x"
                                                             << "Élodie Müller.v2 x";
        QTest::newRow("inner control character stays") << "a\tb"
                                                       << "a\tb";
        // The character test does not stop at an unpaired surrogate, which itself becomes "_"
        // (the file-name encoding would drop it).
        QTest::newRow("slash after a lone surrogate") << QString("a") + QChar(0xD800) + "/b"
                                                      << "a__b";
        QTest::newRow("dot dot and lone surrogate") << QString("..") + QChar(0xDC00) << ".._";
        // A surrogate pair in the right order is one valid character and is kept, unlike the lone
        // halves above.
        QTest::newRow("whole pair stays")
            << QString::fromUtf8("dent \U0001F9B7") << QString::fromUtf8("dent \U0001F9B7");
    }
    void removeUnwantedCharacters()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        // Works in place: the fetched copy is both the input and the result.
        Tovik_Globals::removeUnwantedCharacters(in);
        QCOMPARE(in, out);
    }

    // A signal that comes before the window exists closes it once it does; a close the window
    // refuses is asked again until it is accepted.
    void terminationSignalClosesWindow()
    {
        // Called without a window first so that the signal is already handled; the default action
        // of SIGHUP would end the test process.
        Startup::closeOnTerminationSignals(nullptr);
        ::raise(SIGHUP);
        // Lets the event loop run while there is still no window, so the request has to be
        // remembered rather than acted upon.
        QTest::qWait(100);
        BusyWindow window;
        window.refusals = 2;
        window.show();
        QCOMPARE(window.asked, 0);
        Startup::closeOnTerminationSignals(&window);
        // Two refusals and one acceptance make three requests; the repeats come from the event
        // loop, hence the wait with a limit.
        QTRY_COMPARE_WITH_TIMEOUT(window.asked, 3, 5000);
        QVERIFY(!window.isVisible());
        // Leaves time for a further request to show up: once the close is accepted, the count must
        // stay at three.
        QTest::qWait(600);
        QCOMPARE(window.asked, 3);
    }
};

int main(int argc, char** argv)
{
    // Handled before the application object is made, so the child needs no display and runs no
    // test.
    if (argc > 1 && std::strcmp(argv[1], "--print-formats") == 0) {
        std::printf("%s %s\n", qPrintable(Tovik_Globals::DATE_FORMAT), qPrintable(Tovik_Globals::DATE_FORMAT_DASH));
        return 0;
    }
    // A full QApplication, because the signal test shows a real widget.
    QApplication app(argc, argv);
    TestStartup t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_startup.moc"
