/*
 * Replaces the labels of the toolkit's standard context menu just before it is shown, passing each
 * action's text through frenchActionText().
 */
#include "textedit.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <memory>

textEdit::textEdit(QWidget* parent) : QTextEdit(parent) {}

QString textEdit::frenchActionText(const QString& text)
{
    static const struct
    {
        const char* word;
        const char* french;
    } table[] = {
        {"Undo", QT_TR_NOOP("Annuler")},
        {"Redo", QT_TR_NOOP("Rétablir")},
        {"Cu&t", QT_TR_NOOP("Couper")},
        {"Copy", QT_TR_NOOP("Copier")},
        {"Paste", QT_TR_NOOP("Coller")},
        {"Delete", QT_TR_NOOP("Supprimer")},
        {"Select All", QT_TR_NOOP("Tout sélectionner")},
    };
    for (const auto& entry : table) {
        const QString word = QString::fromLatin1(entry.word);
        if (text.contains(word, Qt::CaseSensitive)) {
            QString out = text;
            // Only the word changes, so what surrounds it stays: "&Copy" becomes "&Copier". "Cu&t"
            // has its mnemonic inside the word and is therefore listed with it.
            out.replace(word, tr(entry.french), Qt::CaseSensitive);
            return out;
        }
    }
    return text;
}

void textEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The caller owns this menu. exec() returns only once it has closed, so it can be deleted when
    // the method ends.
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    if (!menu) {
        QTextEdit::contextMenuEvent(event);
        return;
    }
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        const QString french = frenchActionText(action->text());
        if (french != action->text())
            action->setText(french);
    }
    menu->exec(event->globalPos());
}
