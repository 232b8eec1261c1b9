#pragma once

#include <QString>

// What an installation keeps under its documents folder (records, order PDFs that name
// patients, photos, the log) is health data: its user's alone, folders 0700 and files 0600
// (0700 for the launchers that must run), as the settings file.
namespace PrivateFiles {

// From now on, what this process and the programs it starts create is its owner's only: the
// group's and others' bits join the file-creation mask. Called first thing at start, before
// the log file or anything else exists.
void restrictNewFiles();

// Takes the group's and others' rights (and the set-id bits) off `root` and everything under
// it: an installation made before, or files unpacked with the modes their archive gave them,
// end as a new one is made. Symbolic links are neither followed nor changed. An entry that
// cannot be changed (another user's) is logged and the walk goes on; returns false when some
// entry could not be narrowed. A missing root is nothing to do.
bool restrictTree(const QString& root);

} // namespace PrivateFiles
