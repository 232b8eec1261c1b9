#include "hueward.h"
#include "loghandler.h"
#include "noticeboxes.h"
#include "privatefiles.h"
#include "settingsfile.h"
#include "startup.h"
#include "tovik_globals.h"

#include <QApplication>
#include <QDebug>
#include <QStyleFactory>
#include <QTranslator>

#include <unistd.h>

// One program per installation: a second start tells the user and ends before it touches
// anything. SIGTERM, SIGHUP and SIGINT (a session that ends) close the window as its close
// button does, so the database server stops with the program.
static bool startAlone()
{
    if (!Hueward::claimInstallation())
        return false;
    Startup::closeOnTerminationSignals(nullptr);
    return true;
}

int main(int argc, char** argv)
{
    // What the program and its database server create (the log first) is its user's alone.
    PrivateFiles::restrictNewFiles();
    qInstallMessageHandler(myMessageOutput);
    // The start looks at whether the database folder, which holds the log, exists.
    LogFile::holdWhileFolderMissing();
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    if (Startup::webViewsWithoutSandbox(uint(geteuid())))
        qWarning().noquote() << QStringLiteral("Running as root: the web views (map page, "
                                               "laboratories' pages) run without their sandbox");
    // The web views (map page, labs' pages) share one graphics context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QApplication app(argc, argv);
    // The settings hold secrets: owner-only before anything reads or writes them.
    SettingsFile::restrictToOwner();
    app.setStyleSheet(QString::fromLatin1(Startup::STYLE_SHEET));
    app.setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    app.setQuitOnLastWindowClosed(false);

    // What the lower areas tell the user is shown in the program's message box.
    NoticeBoxes noticeBoxes;
    Notices::install(&noticeBoxes);

    QTranslator appTranslator;
    QTranslator qtTranslator;
    const Startup::TranslatorChoice choice = Startup::installTranslators(
        appTranslator, qtTranslator, QLocale::system(), QCoreApplication::applicationDirPath());
    qDebug().noquote() << QStringLiteral("language = ") + choice.language;

    if (!startAlone())
        return 1;
    qCInfo(lcTerminal).noquote() << "CHROMALYNE" << Tovik_Globals::COMMERCIAL_VERSION
                                 << "started; log file:" << LogFile::filePath();
    auto* window = new Hueward(nullptr);
    Startup::closeOnTerminationSignals(window);
    window->show();
    window->setWindowTitle(QString::fromUtf8("CHROMALYNE\u2122"));

    const int status = app.exec();
    delete window;
    SettingsFile::restrictToOwner();
    Notices::install(nullptr);
    return status;
}
