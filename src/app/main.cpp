#include "hueward.h"
#include "loghandler.h"
#include "noticeboxes.h"
#include "startup.h"

#include <QApplication>
#include <QDebug>
#include <QStyleFactory>
#include <QTranslator>

#include <unistd.h>

int main(int argc, char** argv)
{
    qInstallMessageHandler(myMessageOutput);
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    if (Startup::webViewsWithoutSandbox(uint(geteuid())))
        qWarning().noquote() << QStringLiteral("Running as root: the web views (map page, "
                                               "laboratories' pages) run without their sandbox");
    // The web views (map page, labs' pages) share one graphics context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QApplication app(argc, argv);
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

    auto* window = new Hueward(nullptr);
    window->show();
    window->setWindowTitle(QString::fromUtf8("CHROMALYNE\u2122"));

    const int status = app.exec();
    delete window;
    Notices::install(nullptr);
    return status;
}
