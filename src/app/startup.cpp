/*
 * Prepares the process around its first window: the interface language, the web engine's sandbox
 * switch, the lock on the installation and closing on termination signals. The translators belong
 * to the caller, while the lock and the signal closer are kept here and shared by later calls. A
 * signal travels from the handler through a socket pair to a notifier in the event loop, which
 * asks the window to close and repeats the request while it is refused. That path needs the
 * application object, because the closer becomes its child.
 */
#include "startup.h"

#include "loghandler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLockFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Startup {

namespace {

// The toolkit's catalogue of that name: the copy beside the program first, then the toolkit's
// own folder (Debian's qttranslations5-l10n).
bool loadToolkitCatalogue(QTranslator& translator, const QString& name,
                          const QString& translationsDir)
{
    return translator.load(name, translationsDir)
           || translator.load(name, QLibraryInfo::location(QLibraryInfo::TranslationsPath));
}

} // namespace

const char* const STYLE_SHEET =
    "QWidget {font-size: 12pt;}"
    "QMenu {background-color: rgb(93,93,93); color: white; border: 1px outset black}"
    "QMenu::item {background-color: rgb(93,93,93); color: white;}"
    "QMenu::item:selected {background-color: rgb(100,100,100); color: white;}"
    "QMenu::item:disabled {background-color: rgb(93,93,93); color: lightgray;}";

TranslatorChoice installTranslators(QTranslator& appTranslator, QTranslator& qtTranslator,
                                    const QLocale& locale, const QString& appDir)
{
    TranslatorChoice choice;
    // For "de_AT" the language is "de" while the toolkit's catalogue is asked for as "qt_de_AT";
    // QTranslator::load() itself shortens a name it cannot find, here to "qt_de".
    const QString name = locale.name();
    choice.language = name.section(QLatin1Char('_'), 0, 0);
    const QString translationsDir = appDir + QStringLiteral("/translations");
    loadToolkitCatalogue(qtTranslator, QStringLiteral("qt_") + name, translationsDir);

    if (choice.language != QLatin1String("fr")) {
        const QString langDir = appDir + QStringLiteral("/lang/");
        QDir dir(langDir);
        bool found = false;
        const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                        QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& entry : entries) {
            // The part before the first dot must equal the language: for "de", the file "de.qm"
            // matches and "de_AT.qm" does not.
            if (entry.fileName().section(QLatin1Char('.'), 0, 0) != choice.language)
                continue;
            found = true;
            // load() clears the translator first: a failed load leaves it empty and a
            // later match replaces an earlier one.
            appTranslator.load(entry.absoluteFilePath());
            choice.appCatalogue = entry.fileName();
            QCoreApplication::installTranslator(&appTranslator);
        }
        if (!found) {
            const bool english = appTranslator.load(QStringLiteral("en.qm"), langDir);
            choice.appCatalogue = QStringLiteral("en.qm");
            choice.usedEnglishFallback = true;
            QCoreApplication::installTranslator(&appTranslator);
            // Without the English catalogue the interface keeps its French texts: the toolkit's
            // buttons and dialogs speak French with them.
            loadToolkitCatalogue(qtTranslator,
                                 english ? QStringLiteral("qt_en") : QStringLiteral("qt_fr"),
                                 translationsDir);
        }
    }
    // Installed after the fallback above has had its chance to load another catalogue. Qt searches
    // the translator installed last first, so the toolkit's texts are looked up before the
    // application's.
    QCoreApplication::installTranslator(&qtTranslator);
    return choice;
}

bool webViewsWithoutSandbox(uint effectiveUser)
{
    if (effectiveUser != 0)
        return false;
    // The engine reads this variable when it starts, so the call must come before the first web
    // view is made.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

namespace {

// Keeps the lock object beyond lockInstallation(): destroying a QLockFile releases its lock.
std::unique_ptr<QLockFile>& installationLock()
{
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

// Self-pipe: the signal handler only writes the signal's number, the event loop does the rest.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int signal)
{
    // write() may be called inside a signal handler, unlike logging or toolkit calls. The numbers
    // of the three signals caught here fit in one byte.
    const char c = char(signal);
    const ssize_t written = ::write(signalPipe[1], &c, 1);
    (void)written;
}

class TerminationCloser : public QObject
{
public:
    TerminationCloser() : QObject(QCoreApplication::instance())
    {
        m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &TerminationCloser::received);
        m_retry.setInterval(250);
        connect(&m_retry, &QTimer::timeout, this, &TerminationCloser::tryClose);
    }

    void setWindow(QWidget* window)
    {
        // A signal that came before the window is answered from the event loop, not inside the
        // caller, which may still be preparing the window.
        m_window = window;
        if (m_pending)
            QTimer::singleShot(0, this, &TerminationCloser::tryClose);
    }

private:
    void received()
    {
        char buffer[16];
        // Takes up to 16 waiting signals at once; one close request answers them together and the
        // log names the first.
        const ssize_t n = ::read(signalPipe[0], buffer, sizeof buffer);
        if (n <= 0)
            return;
        qCInfo(lcTerminal).noquote()
            << "Signal" << int(buffer[0]) << "received: the program closes";
        m_pending = true;
        tryClose();
    }

    void tryClose()
    {
        if (!m_window)
            return;
        // An accepted close ends the process; a refused one is asked again.
        if (!m_window->close())
            m_retry.start();
        else
            m_retry.stop();
    }

    QSocketNotifier* m_notifier = nullptr;
    // Becomes null when the window is deleted, so a late retry does not touch a dead window.
    QPointer<QWidget> m_window;
    QTimer m_retry;
    bool m_pending = false;
};

TerminationCloser* closer = nullptr;

} // namespace

InstallationLock lockInstallation(const QString& lockFile)
{
    std::unique_ptr<QLockFile>& lock = installationLock();
    if (lock && lock->isLocked())
        return InstallationLock::Taken;
    // A failure here needs no check: tryLock() then fails and its error is sorted below.
    QDir().mkpath(QFileInfo(lockFile).absolutePath());
    lock = std::make_unique<QLockFile>(lockFile);
    // A live holder keeps its lock however old it is.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return InstallationLock::Taken;
    // The error is read before reset() destroys the object holding it. The emptied pointer lets a
    // later call try again.
    const QLockFile::LockError error = lock->error();
    lock.reset();
    if (error == QLockFile::LockFailedError)
        return InstallationLock::HeldByOther;
    qWarning().noquote() << "Installation lock cannot be created:" << lockFile;
    return InstallationLock::Unavailable;
}

void closeOnTerminationSignals(QWidget* window)
{
    if (!closer) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
            qWarning() << "Termination signals cannot be caught";
            return;
        }
        ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
        // The closer exists before the handlers are installed, so the first signal already finds a
        // valid descriptor and a reader.
        closer = new TerminationCloser();
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        // System calls interrupted by these signals are resumed where the system allows it,
        // instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        for (int s : {SIGTERM, SIGHUP, SIGINT})
            ::sigaction(s, &action, nullptr);
    }
    closer->setWindow(window);
}

} // namespace Startup
