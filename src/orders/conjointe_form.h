/*
 * Builds the controls of the fixed prosthesis form and fills in their texts; the rules between
 * them live in the conjointe widget, which owns an instance of this class. setupUi creates the
 * widgets and layouts, switches off Qt behaviour that would get in the way of those rules, and
 * finishes by calling retranslateUi. The boxes for type, alloy and stump remain visible above a
 * two-page stack, whose first page is empty and whose second carries the details. The order of the
 * combo items matters beyond display, since conjointe compares indexes and stores them in orders.
 */
#pragma once

#include "orderform.h"
#include "qcomboboxtovik.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

// Controls of the fixed prosthesis order form, under their object names.
class Ui_conjointe
{
public:
    // Null until setupUi has run. Deleting this object does not delete the controls, which belong
    // to the form widget.
    QVBoxLayout* verticalLayout = nullptr;
    QGridLayout* topGrid = nullptr;
    QLabel* label_obli1 = nullptr;
    QLabel* label_obli2 = nullptr;
    QComboBoxTovik* comboTypeProt = nullptr;
    QComboBoxTovik* comboAlliage = nullptr;
    QLabel* label_obli3 = nullptr;
    // Shown together with lineMoignonCoul, and only for a natural stump; conjointe switches the
    // pair.
    QLabel* labelMoignonCoul = nullptr;
    QComboBoxTovik* comboMoignon = nullptr;
    QLineEdit* lineMoignonCoul = nullptr;
    QFrame* line_4 = nullptr;
    QPushButton* slideBas = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    // Index 0 of the stack, deliberately usable as it is: with nothing on it, the form shrinks to
    // its main fields.
    QWidget* page = nullptr;
    QWidget* page_2 = nullptr;
    QLabel* label_11 = nullptr;
    QLabel* label_12 = nullptr;
    QComboBoxTovik* comboFormeInter = nullptr;
    QComboBoxTovik* comboBandeau = nullptr;
    QLabel* label_2 = nullptr;
    QCheckBox* OcclFaible = nullptr;
    QCheckBox* OcclMoyen = nullptr;
    QCheckBox* OcclFort = nullptr;
    QLabel* label_4 = nullptr;
    QCheckBox* PDCfaible = nullptr;
    QCheckBox* PDCmoyen = nullptr;
    QCheckBox* PDCfort = nullptr;
    QFrame* line = nullptr;
    QWidget* implantology = nullptr;
    QCheckBox* Implanto = nullptr;
    QRadioButton* pilierPers = nullptr;
    QRadioButton* BarreTrans = nullptr;
    // Caption of nbImplantsT. The entry typeT has label_10 as its caption, and ImplantoChange
    // enables or disables these four together.
    QLabel* nbImplants = nullptr;
    QLineEdit* nbImplantsT = nullptr;
    QLabel* label_10 = nullptr;
    QLineEdit* typeT = nullptr;
    QFrame* line_2 = nullptr;
    QCheckBox* decontamin = nullptr;
    QPushButton* slideHaut = nullptr;

    // The first rule matches by object name, so the border and padding appear only if the form is
    // called "conjointe". The disabled rule carries a pseudo-state, which makes it stronger than
    // the plain type rules above it.
    static const char* styleSheet()
    {
        return "#conjointe { border: 2px outset beige; border-radius: 10px; font: bold 14px;"
               " min-width: 10em; padding: 6px; }\n"
               "QWidget { background-color: rgb(93,93,93); }\n"
               "QLabel, QCheckBox, QRadioButton { color: white; }\n"
               "QLineEdit, QComboBox { color: black; background-color: white; }\n"
               "QComboBox QAbstractItemView { background-color: white; color: black; }\n"
               "*:disabled { color: lightgray; background-color: rgb(93,93,93); }\n"
               "QMenu { color: white; background-color: rgb(72,72,72); border: 1px outset black; "
               "}\n"
               "QMenu::item:selected { background-color: rgb(100,100,100); }\n"
               "QMenu::item:disabled { color: lightgray; }";
    }

    // Expects a non-null widget without a layout, and is meant to run once for it.
    void setupUi(QWidget* form)
    {
        // Gives the name the style sheet looks for. A form named differently beforehand keeps its
        // name and does not get the border rule.
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("conjointe"));
        form->resize(558, 625);
        form->setStyleSheet(QString::fromLatin1(styleSheet()));
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // The default margins are removed, so the controls reach the edge of the layout area.
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        topGrid = new QGridLayout;
        label_obli1 = OrderForm::make<QLabel>(form, "label_obli1", true);
        label_obli2 = OrderForm::make<QLabel>(form, "label_obli2", true);
        comboTypeProt = OrderForm::make<QComboBoxTovik>(form, "comboTypeProt");
        // Upper bound on the number of items, not on the text length; the length is set by
        // conjointe whenever it opens the free entry.
        comboTypeProt->setMaxCount(25);
        comboAlliage = OrderForm::make<QComboBoxTovik>(form, "comboAlliage");
        comboAlliage->setMaxCount(25);
        label_obli3 = OrderForm::make<QLabel>(form, "label_obli3", true);
        labelMoignonCoul = OrderForm::make<QLabel>(form, "labelMoignonCoul");
        comboMoignon = OrderForm::make<QComboBoxTovik>(form, "comboMoignon");
        comboMoignon->setMaxCount(40);
        lineMoignonCoul = OrderForm::make<QLineEdit>(form, "lineMoignonCoul");
        // Also applies to a colour restored from an order, which is cut to 15 characters.
        lineMoignonCoul->setMaxLength(15);
        // The entry's own sheet takes precedence over the form's, so its context menu has the
        // lighter 93 gray instead of 72.
        lineMoignonCoul->setStyleSheet(
            QStringLiteral("QMenu { background-color: rgb(93,93,93); }"));
        // Each caption sits in the row above its control: rows 1 and 2 for type and alloy, rows 5
        // and 6 for stump and colour. The row numbers skipped between them stay empty.
        topGrid->addWidget(label_obli1, 1, 0);
        topGrid->addWidget(label_obli2, 1, 1);
        topGrid->addWidget(comboTypeProt, 2, 0);
        topGrid->addWidget(comboAlliage, 2, 1);
        topGrid->addWidget(label_obli3, 5, 0);
        topGrid->addWidget(labelMoignonCoul, 5, 1);
        topGrid->addWidget(comboMoignon, 6, 0);
        topGrid->addWidget(lineMoignonCoul, 6, 1);
        verticalLayout->addLayout(topGrid);
        line_4 = OrderForm::line(form, "line_4");
        verticalLayout->addWidget(line_4);
        slideBas = OrderForm::pageButton(form, "slideBas", ":/Icon/icon/plus.png");
        verticalLayout->addWidget(slideBas);

        stackedWidget = OrderForm::make<QStackedWidget>(form, "stackedWidget");
        // The stack becomes the parent when the page is added. The order of the two addWidget
        // calls fixes the indexes, and conjointe reads index 1 as the complete form.
        page = new QWidget;
        page->setObjectName(QStringLiteral("page"));
        stackedWidget->addWidget(page);
        page_2 = new QWidget;
        page_2->setObjectName(QStringLiteral("page_2"));
        auto* complete = new QVBoxLayout(page_2);

        auto* firstGrid = new QGridLayout;
        label_11 = OrderForm::make<QLabel>(page_2, "label_11", true);
        label_12 = OrderForm::make<QLabel>(page_2, "label_12", true);
        comboFormeInter = OrderForm::make<QComboBoxTovik>(page_2, "comboFormeInter");
        comboFormeInter->setMaxCount(25);
        // Larger icons for the shape pictures, which conjointe assigns to the items once setupUi
        // has returned.
        comboFormeInter->setIconSize(QSize(30, 30));
        comboBandeau = OrderForm::make<QComboBoxTovik>(page_2, "comboBandeau");
        comboBandeau->setMaxCount(26);
        comboBandeau->setIconSize(QSize(25, 25));
        firstGrid->addWidget(label_11, 0, 0);
        firstGrid->addWidget(label_12, 0, 2);
        firstGrid->addWidget(comboFormeInter, 1, 0);
        firstGrid->addWidget(comboBandeau, 1, 2);
        complete->addLayout(firstGrid);

        auto* secondGrid = new QGridLayout;
        label_2 = OrderForm::make<QLabel>(page_2, "label_2", true);
        // Independent check boxes for Qt; the click slots in conjointe keep at most one level
        // checked in each of the two rows.
        OcclFaible = OrderForm::make<QCheckBox>(page_2, "OcclFaible");
        OcclMoyen = OrderForm::make<QCheckBox>(page_2, "OcclMoyen");
        OcclFort = OrderForm::make<QCheckBox>(page_2, "OcclFort");
        label_4 = OrderForm::make<QLabel>(page_2, "label_4", true);
        PDCfaible = OrderForm::make<QCheckBox>(page_2, "PDCfaible");
        PDCmoyen = OrderForm::make<QCheckBox>(page_2, "PDCmoyen");
        PDCfort = OrderForm::make<QCheckBox>(page_2, "PDCfort");
        // Both rows use columns 0, 2, 3 and 4, so the Faible, Moyen and Fort boxes of occlusion
        // and contact point line up.
        secondGrid->addWidget(label_2, 0, 0);
        secondGrid->addWidget(OcclFaible, 0, 2);
        secondGrid->addWidget(OcclMoyen, 0, 3);
        secondGrid->addWidget(OcclFort, 0, 4);
        secondGrid->addWidget(label_4, 2, 0);
        secondGrid->addWidget(PDCfaible, 2, 2);
        secondGrid->addWidget(PDCmoyen, 2, 3);
        secondGrid->addWidget(PDCfort, 2, 4);
        complete->addLayout(secondGrid);
        line = OrderForm::line(page_2, "line");
        complete->addWidget(line);

        // A container of its own gives the implant controls a common parent, and its style sheet
        // reaches the context menus of the two entries inside.
        implantology = OrderForm::make<QWidget>(page_2, "implantology");
        implantology->setStyleSheet(QStringLiteral("QMenu { background-color: rgb(93,93,93); }"));
        auto* thirdGrid = new QGridLayout(implantology);
        // Without this the nested grid would be indented compared with the rows above and below
        // it.
        thirdGrid->setContentsMargins(0, 0, 0, 0);
        Implanto = OrderForm::make<QCheckBox>(implantology, "Implanto", true);
        pilierPers = OrderForm::make<QRadioButton>(implantology, "pilierPers");
        // Radio buttons with the same parent are exclusive by default, and Qt then refuses to
        // uncheck the checked one. conjointe has to be able to clear either button with
        // setChecked(false) and leave both off.
        pilierPers->setAutoExclusive(false);
        BarreTrans = OrderForm::make<QRadioButton>(implantology, "BarreTrans");
        BarreTrans->setAutoExclusive(false);
        nbImplants = OrderForm::make<QLabel>(implantology, "nbImplants");
        nbImplantsT = OrderForm::make<QLineEdit>(implantology, "nbImplantsT");
        nbImplantsT->setMaxLength(25);
        label_10 = OrderForm::make<QLabel>(implantology, "label_10");
        // No length limit is set here; the conjointe constructor sets it to 20.
        typeT = OrderForm::make<QLineEdit>(implantology, "typeT");
        thirdGrid->addWidget(Implanto, 0, 0);
        thirdGrid->addWidget(pilierPers, 0, 2);
        thirdGrid->addWidget(BarreTrans, 0, 3);
        thirdGrid->addWidget(nbImplants, 2, 2);
        thirdGrid->addWidget(nbImplantsT, 2, 3);
        thirdGrid->addWidget(label_10, 3, 2);
        thirdGrid->addWidget(typeT, 3, 3);
        complete->addWidget(implantology);
        line_2 = OrderForm::line(page_2, "line_2");
        complete->addWidget(line_2);
        decontamin = OrderForm::make<QCheckBox>(page_2, "decontamin", true);
        complete->addWidget(decontamin);
        // Becomes index 1, after the empty page.
        stackedWidget->addWidget(page_2);
        verticalLayout->addWidget(stackedWidget);

        slideHaut = OrderForm::pageButton(form, "slideHaut", ":/Icon/icon/minus.png");
        verticalLayout->addWidget(slideHaut);
        // Absorbs spare height, which keeps the controls at the top when the short page is shown.
        verticalLayout->addItem(
            new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

        // Text typed in a free entry must not become an item. conjointe finds "Autres..." as the
        // item at count minus 1, and an inserted text would take that place or shift the stored
        // indexes.
        for (QComboBoxTovik* box :
             {comboTypeProt, comboAlliage, comboMoignon, comboFormeInter, comboBandeau})
            box->setInsertPolicy(QComboBox::NoInsert);

        // Follows the reading order, with slideBas ahead of the page_2 fields and slideHaut last.
        // It comes after page_2 has joined the stack, when the widgets share one window.
        OrderForm::chainTabOrder({comboTypeProt, comboAlliage,    comboMoignon, lineMoignonCoul,
                                  slideBas,      comboFormeInter, comboBandeau, OcclFaible,
                                  OcclMoyen,     OcclFort,        PDCfaible,    PDCmoyen,
                                  PDCfort,       Implanto,        pilierPers,   BarreTrans,
                                  nbImplantsT,   typeT,           decontamin,   slideHaut});

        // Needs every control to exist, as the texts are set through the pointers directly.
        retranslateUi(form);
        // Leaves the complete page in front; the conjointe constructor then switches to the
        // minimum one.
        stackedWidget->setCurrentIndex(1);
    }

    // Running it again on a form in use refills the combo boxes, which drops the current choices
    // and the item icons that the conjointe constructor has set.
    void retranslateUi(QWidget* form)
    {
        form->setWindowTitle(tr("Form"));
        label_obli1->setText(tr("Type de prothèse "));
        label_obli2->setText(tr("Alliage"));
        label_obli3->setText(tr("Type de moignon "));
        labelMoignonCoul->setText(tr("Couleur du moignon "));
        // Céramo métallique is index 1, Dent du commerce 2, and the Emax types and Zircone 3 to 5,
        // as the constants and tests in conjointe expect. An item inserted in front of these would
        // also give another meaning to indexes in stored orders.
        fill(comboTypeProt, {"Céramo céramique", "Céramo métallique", "Dent du commerce",
                             "Céramo céramique monolithique Emax",
                             "Céramo céramique stratifiée Emax", "Zircone", "Autres..."});
        // "Autres..." must stay last here and in the other lists, because that position is what
        // opens the free entry.
        fill(comboAlliage, {"Non précieux", "Semi-précieux", "Précieux", "Autres..."});
        // Naturel has to remain at index 3, which makes the colour entry appear.
        fill(comboMoignon, {"Inlay core métallique non céramisé", "Inlay core métallique céramisé",
                            "Faux moignon", "Naturel", "Autres..."});
        // The first four items match the four icons assigned by position; the next list has five
        // such items before "Autres...".
        fill(comboFormeInter, {"Cas 1", "Cas 2", "Cas 3", "Cas 4", "Autres..."});
        fill(comboBandeau, {"Sans bandeau", "Bandeau 360°", "Bandeau lingual",
                            "Face occlusale métal", "Epaulement céramique", "Autres..."});
        label_11->setText(tr("Forme inter"));
        label_12->setText(tr("Finition cervicale"));
        label_2->setText(tr("Occlusion :"));
        OcclFaible->setText(tr("Faible"));
        OcclMoyen->setText(tr("Moyen"));
        OcclFort->setText(tr("Fort"));
        label_4->setText(tr("Point de contact :"));
        PDCfaible->setText(tr("Faible"));
        PDCmoyen->setText(tr("Moyen"));
        PDCfort->setText(tr("Fort"));
        Implanto->setText(tr("Implantologie"));
        pilierPers->setText(tr("Pilier personnalisé"));
        BarreTrans->setText(tr("Barre transvissée"));
        nbImplants->setText(tr("Nombre d'implants"));
        label_10->setText(tr("Type d'implants"));
        decontamin->setText(tr("Empreinte décontaminée"));
    }

private:
    // Looks texts up in the "conjointe" context, as this class does not inherit a tr from QObject.
    // The accented literals are read as UTF-8, so the source must be saved in that encoding.
    static QString tr(const char* text) { return QCoreApplication::translate("conjointe", text); }

    // Emptying the box first keeps a second call from doubling the items. The first item added to
    // an empty box becomes current, so after filling, each box stands at index 0 until conjointe
    // changes it.
    static void fill(QComboBoxTovik* box, std::initializer_list<const char*> items)
    {
        box->clear();
        for (const char* item : items)
            box->addItem(tr(item));
    }
};
