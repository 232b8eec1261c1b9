/*
 * Turns the device's record list into a modal choice: choose() makes a tile for each slot,
 * captions and adds those that fit the mode, runs the dialog and copies the check marks back by
 * slot. mode() decides what is offered, and nothingText() words the case where choose() returns
 * without showing the dialog. A caller has to look at the exit code before the check marks,
 * because closing the dialog leaves marks in place.
 */
#include "memorychoice.h"

#include "memoryviewer.h"
#include "qmessageboxx.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Kind 255, an empty slot, matches neither value, so choose() leaves it out of the dialog.
constexpr unsigned char SHADE = 0;
constexpr unsigned char PROSTHESIS = 1;

const char* const TILE_STYLE =
    "QToolButton {background-color: rgb(230,230,230);} QToolButton::checked {background: "
    "rgb(112,179,211); color: white; border-style: inset;}";

} // namespace

int MemoryChoice::checkedCount() const
{
    return static_cast<int>(std::count(checked, checked + devicerecord::LIST_SLOTS, true));
}

MemoryMode MemoryChooser::mode(uint idFiche, bool deleteMode)
{
    // Deletion wins over an open case: mode(12, true) is Delete, mode(12, false) is Prosthesis.
    if (deleteMode)
        return MemoryMode::Delete;
    return idFiche == 0 ? MemoryMode::Import : MemoryMode::Prosthesis;
}

MemoryChoice MemoryChooser::choose(MemoryMode mode, const QString users[4],
                                   const devicerecord::ListEntry entries[devicerecord::LIST_SLOTS],
                                   const QVector<int>& order)
{
    constexpr int SLOTS = devicerecord::LIST_SLOTS;
    MemoryChoice choice;
    memoryViewer dialog;
    // Declared after the dialog so that the early return also destroys the tiles first: the
    // dialog's layout makes them its children, and it would otherwise delete them a second time.
    std::vector<std::unique_ptr<QToolButton>> tiles;
    for (int i = 0; i < SLOTS; ++i)
        tiles.emplace_back(std::make_unique<QToolButton>());
    QButtonGroup group;
    dialog.setUsersNames(users[0], users[1], users[2], users[3]);

    int shadeCount = 0;
    int prosthesisCount = 0;
    for (const int i : order) {
        const devicerecord::ListEntry& e = entries[i];
        QToolButton* tile = tiles[static_cast<size_t>(i)].get();
        const QString date = devicerecord::acquisitionTime(e.time).toLocalTime().toString(
            QStringLiteral("yyyy.MM.dd hh:mm"));
        // A user field "2Cabinet" becomes the tool tip "2$Cabinet"; the dialog's user filter reads
        // that leading digit.
        const QString userDigit = e.user.left(1);
        const QString userRest = e.user.mid(1);
        QObject::connect(tile, &QToolButton::clicked, &dialog, &memoryViewer::butCheck);
        tile->setToolTip(userDigit + QLatin1Char('$') + userRest);
        QString caption;
        // Numbers run per kind in display order, not by slot: with shades in slots 5 and 2 and
        // order {5, 2}, slot 5 is captioned 1 and slot 2 is captioned 2.
        if (e.kind == PROSTHESIS && mode != MemoryMode::Import) {
            caption = tr("Acquisition prothèse ") + QString::number(++prosthesisCount) + "\n"
                      + tr("patient : ") + e.patient + "\n" + tr("utilisateur numéro : ")
                      + userDigit + "\n" + userRest + "\n" + date;
        } else if (e.kind == SHADE && mode != MemoryMode::Prosthesis) {
            caption = tr("Acquisition prise de teinte ") + QString::number(++shadeCount)
                      + "\n____________\n" + tr("patient : ") + e.patient + "\n" + "\n"
                      + tr("le : ") + date + "\n____________\n" + userRest;
        } else {
            continue;
        }
        tile->setText(caption);
        tile->setStyleSheet(QString::fromLatin1(TILE_STYLE));
        tile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tile->setCheckable(true);
        dialog.addButton(tile);
        group.addButton(tile);
    }

    dialog.butCheck();
    switch (mode) {
    case MemoryMode::Import:
        choice.nothing = shadeCount == 0;
        break;
    case MemoryMode::Prosthesis:
        choice.nothing = prosthesisCount == 0;
        break;
    case MemoryMode::Delete:
        choice.nothing = shadeCount + prosthesisCount == 0;
        break;
    }
    if (choice.nothing)
        return choice;

    group.setExclusive(mode == MemoryMode::Prosthesis);
    // Import shows both import buttons, Prosthesis the selection button alone since its group
    // holds one checked tile, and Delete just the delete button.
    dialog.activateBut(mode != MemoryMode::Delete);
    dialog.activateButTout(mode == MemoryMode::Import);
    dialog.activateButDelete(mode == MemoryMode::Delete);
    if (mode == MemoryMode::Delete)
        dialog.setWindowTitle(tr("Sélectionner la/les fiche(s) à supprimer"));
    choice.exitCode = dialog.exec();
    // Indexed by slot, so checked[i] belongs to entries[i] whatever the order shown; tiles left
    // out of the dialog read as unchecked.
    for (int i = 0; i < SLOTS; ++i)
        choice.checked[i] = tiles[static_cast<size_t>(i)]->isChecked();
    // The tiles go before the dialog.
    tiles.clear();
    return choice;
}

QString MemoryChooser::nothingText(MemoryMode mode)
{
    switch (mode) {
    case MemoryMode::Import:
        break;
    case MemoryMode::Prosthesis:
        return tr("Aucune acquisition de prothèse n'est disponible sur l'appareil.");
    case MemoryMode::Delete:
        return tr("Aucune fiche à supprimer sur l'appareil. La mémoire est vide.");
    }
    return tr("Aucune prise de teinte n'est disponible sur l'appareil.");
}

bool MemoryChooser::confirmDeletion(const QString& text)
{
    qmessageboxx confirm;
    confirm.setWindowTitle(tr("Attention :"));
    confirm.setText(text);
    confirm.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    // button() finds Cancel only after setStandardButtons() has created it.
    confirm.button(QMessageBox::Cancel)->setText(tr("Annuler"));
    confirm.setDefaultButton(QMessageBox::Cancel);
    return confirm.exec() == QMessageBox::Ok;
}
