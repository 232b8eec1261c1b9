#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

// Receives every diagnostic message of the process (installed with qInstallMessageHandler).
// Every message goes to the log file; standard output shows only what a person who started the
// program from a terminal needs (LogFile::forTerminal).
void myMessageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The few lines written for that person: the start, with where the log file is, and the end.
Q_DECLARE_LOGGING_CATEGORY(lcTerminal)

namespace LogFile {
// Upper size of "qy.log". An entry that would take it past this size first moves the log to
// "qy.log.1" (the one previous log kept, replacing an older one) and starts a new "qy.log".
constexpr qint64 SIZE_LIMIT = 10485760;
// Longest message written as it is, in UTF-8 bytes; a longer one is cut and marked as cut, so
// that no single entry can flood the log.
constexpr int MAX_MESSAGE_BYTES = 65536;
// The folder of the log file: the Documents folder followed by "/CHROMALYNE/BDD/".
QString folder();
QString filePath();
// The previous log, beside it.
QString previousFilePath();

// From now on, while the log folder does not exist, entries are kept in memory (echoed on
// standard output as usual) instead of creating the folder: the program's start looks at whether
// its database folder, which holds the log, exists. The held entries are written, in order,
// before the first entry that finds the folder, or when the process ends.
void holdWhileFolderMissing();

// Whether a message is also echoed on standard output: the lines of lcTerminal, and the
// program's warnings and errors. Debug and information messages (geocoding answers, versions,
// statements...), the web pages' console ("js") and the toolkit's own warnings ("qt.*") stay
// in the log file; critical and fatal messages always show.
bool forTerminal(QtMsgType type, const char* category);
} // namespace LogFile
