#pragma once

#include <QString>

// The program's settings file (QSettings "Tovik" / "CHROMALYNE", ~/.config/Tovik/CHROMALYNE.conf)
// holds secrets (the notification mailbox's password, the object-store key's pass phrase): it
// is readable by its owner only.
namespace SettingsFile {

// The settings file's path.
QString path();

// Makes the file owner-only: creates it empty with mode 0600 when it is missing, so that every
// later write (the toolkit replaces the file keeping its mode) stays owner-only, and takes the
// group's and others' rights off a file that has them. A symbolic link is left alone. Returns
// false, with a warning logged, when the file could not be made owner-only.
bool restrictToOwner(const QString& file = path());

} // namespace SettingsFile
