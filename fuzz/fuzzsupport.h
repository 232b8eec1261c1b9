#pragma once

// Shared set-up of the fuzz targets: one application object for the whole run (some parsers
// use the toolkit's event loop or its codecs) and the program's diagnostics silenced, since a
// parser logs every refusal and the log would cost more than the parsing.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace FuzzSupport {

inline void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Settings and documents of the run live in a folder of its own, never the user's.
inline void init(int* argc, char*** argv)
{
    qInstallMessageHandler(quiet);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    static QCoreApplication app(*argc, *argv);
}

} // namespace FuzzSupport

#define CHROMALYNE_FUZZ_INIT                                                                       \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                                   \
    {                                                                                              \
        FuzzSupport::init(argc, argv);                                                             \
        return 0;                                                                                  \
    }
