#pragma once

#include <QString>
#include <QtGlobal>

// Receives every diagnostic message of the process (installed with qInstallMessageHandler).
void myMessageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message);

namespace LogFile {
// Upper size of "qy.log": above it, the oldest line is dropped at each new message.
constexpr qint64 SIZE_LIMIT = 10485760;
// The folder of the log file: the Documents folder followed by "/CHROMALYNE/BDD/".
QString folder();
QString filePath();

// From now on, while the log folder does not exist, entries are kept in memory (still echoed
// on standard output) instead of creating the folder: the program's start looks at whether
// its database folder, which holds the log, exists. The held entries are written, in order,
// before the first entry that finds the folder, or when the process ends.
void holdWhileFolderMissing();
} // namespace LogFile
