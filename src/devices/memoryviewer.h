#pragma once

#include <QDialog>
#include <QString>

class FlowLayout;
class QComboBox;
class QCommandLinkButton;
class QGridLayout;
class QScrollArea;
class QToolButton;
class QWidget;

// Registers the device icons (":/Icon/icon/icon-hw*.png"...) of this static library.
void initDeviceIcons();

// The form of the device memory dialog.
class Ui_memoryViewer
{
public:
    QGridLayout* gridLayout = nullptr;
    QComboBox* comboBox = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scroll = nullptr;
    QCommandLinkButton* acceptToutBut = nullptr;
    QCommandLinkButton* acceptBut = nullptr;
    QCommandLinkButton* deleteBut = nullptr;

    void setupUi(QDialog* memoryViewer);
    void retranslateUi(QDialog* memoryViewer);
};

// Shows a widget's tool tip as plain text (device texts must not be read as markup).
class PlainToolTips : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The rich text that displays `text` literally.
    static QString html(const QString& text);
};

// The modal dialog in which the user picks acquisitions of the device's memory: the caller's
// tiles (checkable tool buttons whose tool tip starts with the device user's digit) flow in a
// scroll area, filtered by device user. Exit codes: 1 import the checked tiles, 2 import all
// shown (checked before closing), 3 delete the checked tiles, 0 nothing.
class memoryViewer : public QDialog
{
    Q_OBJECT
public:
    explicit memoryViewer(QWidget* parent = nullptr);
    ~memoryViewer() override;

    enum ExitCode { Nothing = 0, ImportSelection = 1, ImportAll = 2, Delete = 3 };

    void addButton(QToolButton* tile);
    void setUsersNames(QString user1, QString user2, QString user3, QString user4);

    Ui_memoryViewer* form() const { return ui; }

public slots:
    void butCheck();
    void activateBut(bool b);
    void activateButTout(bool b);
    void activateButDelete(bool b);
    void userChanged(int numUser);
    void acceptVal();
    void acceptValTout();
    void acceptDelete();

private:
    QToolButton* tileAt(int index) const;
    static int userOf(const QToolButton* tile);

    FlowLayout* flow = nullptr;
    Ui_memoryViewer* ui = nullptr;
    PlainToolTips plainTips;
};
