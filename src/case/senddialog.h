#pragma once

#include <QDialog>
#include <QString>

class QAction;
class QCheckBox;
class QMenu;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QToolButton;
class QVBoxLayout;
class QWidget;
class qCalendarTovik;

// The form of the sending dialog: delivery date, consent boxes, channel buttons, comment or
// mail body, and the lab's own order number.
class Ui_SendFicheDialog
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    qCalendarTovik* mDate = nullptr;
    QFrame* line = nullptr;
    QCheckBox* boxNom = nullptr;
    QCheckBox* boxPhoto = nullptr;
    QFrame* line_2 = nullptr;
    QLabel* label_2 = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QToolButton* butCloudCommande = nullptr;
    QToolButton* butMailCommande = nullptr;
    QToolButton* butImprCommande = nullptr;
    QLabel* labNoteModifContour = nullptr;
    QLabel* textTitleMail = nullptr;
    QTextEdit* textMail = nullptr;
    QWidget* widNumBonCommande = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label_4 = nullptr;
    QLineEdit* leNumBonCommande = nullptr;
    QFrame* line_3 = nullptr;
    QPushButton* butValid = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

// The modal dialog "Envoi de la commande". It reacts to itself (channels, caption, note, text
// limits, validation); the send action prepares it and reads the answers.
class SendFicheDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SendFicheDialog(QWidget* parent = nullptr);

    Ui_SendFicheDialog ui;
    QMenu* printMenu = nullptr;
    QAction* actionSimple = nullptr;
    QAction* actionDetaille = nullptr;

    // Shown and required when the lab works on its own order form.
    void setOrderNumberRequired(bool required);
    bool orderNumberRequired() const { return m_orderNumberRequired; }

    // Limits of the comment or mail body.
    static constexpr int kMaxTextChars = 200;
    static constexpr int kMaxTextLineBreaks = 2;

private slots:
    void cloudToggled(bool checked);
    void limitText();
    void validate();

private:
    bool m_orderNumberRequired = false;
    QString m_acceptedText;
};
