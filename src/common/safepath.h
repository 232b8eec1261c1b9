#pragma once

#include <QString>

#include <functional>
#include <optional>

// The one place where names that come from outside (device, mobile app, cloud shade-guide
// names, software package names, archive folders built from patient or company names) become
// file names. A name is a single path component: never a path, never "." or "..", never a
// control character, so that joining it to a folder cannot leave that folder.
namespace SafePath {

// Longest name accepted, in UTF-8 bytes (the usual file-system limit for one component).
constexpr int MAX_NAME_BYTES = 255;

// True when the name can be used as one file name as it is: not empty, not "." or "..",
// no "/" or "\\", no control character (including NUL and DEL), at most MAX_NAME_BYTES.
bool isSafeName(const QString& name);

// The last component of a name that may carry a path ("a/b\\c.zip" gives "c.zip"), with
// surrounding white space removed; an empty text when that component is not a safe name.
QString cleanName(const QString& name);

// A file name made from texts that come from outside (cloud texts, patient and company names):
// `stem` without its control and format characters and unpaired surrogates, cut at a character
// (grapheme) boundary so that the stem and `suffix` together take at most MAX_NAME_BYTES in
// UTF-8, then `suffix`. The suffix is the caller's own (an extension, a counter) and kept whole.
// Slashes are left to the caller (Tovik_Globals::removeUnwantedCharacters): the result may still
// need isSafeName().
QString fittedName(const QString& stem, const QString& suffix = QString());

// folder + "/" + name when the name is safe and the result lies inside the folder (an
// existing entry of that name that is a symbolic link pointing elsewhere is refused);
// nothing otherwise. The folder itself is taken as given by the caller.
std::optional<QString> join(const QString& folder, const QString& name);

// Creates, empty and exclusively, the first free file of `folder` named fittedName(stem,
// suffix(n)) for n = 0 .. tries - 1, so that no file already there, nor one another program
// makes meanwhile, is ever replaced. Names that would leave the folder are passed over. Returns
// the path created; nothing when every name is taken or when the folder refuses the file (then
// `error`, when given, says why).
QString createFree(const QString& folder, const QString& stem,
                   const std::function<QString(int)>& suffix, int tries, QString* error = nullptr);

} // namespace SafePath
