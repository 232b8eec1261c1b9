#pragma once

#include <QTextEdit>

// Multi-line text edit whose standard context menu shows French labels.
class textEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit textEdit(QWidget* parent = nullptr);

    // The French label of a standard context-menu action: the first of the known English
    // words found in the text (in a fixed order) is replaced everywhere in it.
    static QString frenchActionText(const QString& text);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
