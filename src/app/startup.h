#pragma once

#include <QLocale>
#include <QString>

class QApplication;
class QTranslator;
class QWidget;

namespace Startup {

// The exact application style sheet.
extern const char* const STYLE_SHEET;

struct TranslatorChoice
{
    QString language;     // the locale name up to its first "_"
    QString appCatalogue; // file loaded into the application translator ("" when none)
    bool usedEnglishFallback = false;
};

// Loads and installs the toolkit's and the application's catalogues for a locale, from
// "translations" and "lang" under appDir: French needs no application catalogue; another
// language takes the "lang" file named after it, or English when there is none. Called once
// the application object exists, before the first window is made.
TranslatorChoice installTranslators(QTranslator& appTranslator, QTranslator& qtTranslator,
                                    const QLocale& locale, const QString& appDir);

// Qt WebEngine cannot start Chromium's sandbox for the root user: run as root (effectiveUser
// 0), the web views are started without it, through the engine's own switch. True when the
// sandbox was switched off (the caller logs it); for any other user nothing changes.
bool webViewsWithoutSandbox(uint effectiveUser);

// One running program per installation: a lock file (holder's pid, host and program name)
// that stays taken until the process ends. A lock left by a process that no longer runs is
// taken over.
enum class InstallationLock {
    Taken,       // this process holds it now
    HeldByOther, // another running program holds it
    Unavailable, // the file cannot be created (folder missing or read-only): not taken
};
InstallationLock lockInstallation(const QString& lockFile);

// SIGTERM, SIGHUP and SIGINT close `window` as its close button does; a close the window
// refuses (a long operation running) is asked again until it is accepted. Signals that come
// before the window exists (nullptr) are kept for it.
void closeOnTerminationSignals(QWidget* window);

} // namespace Startup
