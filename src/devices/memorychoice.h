#pragma once

#include "devicerecord.h"

#include <QCoreApplication>
#include <QString>
#include <QVector>

// What the user picks in the device's memory: shade acquisitions to import into new cases, a
// prosthesis acquisition for the open case, or acquisitions of either kind to delete.
enum class MemoryMode { Import, Prosthesis, Delete };

// What the user chose in the memory dialog.
struct MemoryChoice
{
    // No acquisition of the mode's kind on the device: the dialog was not shown.
    bool nothing = false;
    int exitCode = 0; // memoryViewer::ExitCode
    bool checked[devicerecord::LIST_SLOTS] = {};

    int checkedCount() const;
};

// The memory dialog as both links show it: one tile per acquisition of the device's record
// list, in acquisition time order.
class MemoryChooser
{
    Q_DECLARE_TR_FUNCTIONS(MemoryChooser)
public:
    // idFiche is the open case (0 when none).
    static MemoryMode mode(uint idFiche, bool deleteMode);

    // Shows the entries fit for `mode` in the order given (indices into `entries`) and lets the
    // user pick; the dialog is not shown when no entry fits.
    static MemoryChoice choose(MemoryMode mode, const QString users[4],
                               const devicerecord::ListEntry entries[devicerecord::LIST_SLOTS],
                               const QVector<int>& order);

    // The message for a memory that holds nothing for `mode`.
    static QString nothingText(MemoryMode mode);

    // Asks the user to confirm the deletion of the chosen acquisitions ("Annuler" the default).
    static bool confirmDeletion(const QString& text);
};
