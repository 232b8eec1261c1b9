/*
 * Builds the removable prosthesis form on a QWidget the caller supplies and keeps pointers to the
 * controls that outside code needs to reach. setupUi has to run first: it creates the widgets,
 * nests them in layouts, chains the tab order and then calls retranslateUi, which puts in the
 * visible texts and combo items. The appliance and counter-plate controls stay above a two-page
 * stack, whose first page is empty and whose second holds the remaining fields, so switching pages
 * shortens or extends the form. No signals are connected and no order data is read or written
 * here.
 */
#pragma once

#include "orderform.h"
#include "qcomboboxtovik.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

// Controls of the removable prosthesis order form, under their object names.
class Ui_adjointe
{
public:
    // The pointers are null until setupUi has run. The widgets belong to the form through Qt's
    // parent chain, so this class deletes none of them and the pointers dangle once the form is
    // gone.
    QVBoxLayout* verticalLayout = nullptr;
    QCheckBox* resine = nullptr;
    QCheckBox* metal = nullptr;
    QCheckBox* prov = nullptr;
    QCheckBox* centrepla = nullptr;
    // Caption of contreplakDents, the entry right below it.
    QLabel* nbDentLabel = nullptr;
    QLineEdit* contreplakDents = nullptr;
    QPushButton* slideBas = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    // Index 0 of the stack, left without content: showing it hides everything that sits on page_2.
    QWidget* page = nullptr;
    QWidget* page_2 = nullptr;
    QLabel* label_9 = nullptr;
    QComboBoxTovik* comboTypeDents = nullptr;
    QLabel* label_10 = nullptr;
    QComboBoxTovik* comboAlliage = nullptr;
    QLabel* label_12 = nullptr;
    QCheckBox* OcclFaible = nullptr;
    QCheckBox* OcclMoyen = nullptr;
    QCheckBox* OcclFort = nullptr;
    QLabel* label_11 = nullptr;
    QCheckBox* PEI = nullptr;
    QRadioButton* peiB = nullptr;
    QRadioButton* peiH = nullptr;
    QLineEdit* peiT = nullptr;
    QLabel* label_14 = nullptr;
    QLineEdit* ess1T = nullptr;
    QLabel* label_15 = nullptr;
    QLineEdit* ess2T = nullptr;
    QLabel* label_16 = nullptr;
    QLineEdit* ess3T = nullptr;
    QLabel* label_17 = nullptr;
    QLineEdit* finiT = nullptr;
    QCheckBox* decontamin = nullptr;
    QPushButton* slideHaut = nullptr;

    // Disabled combo boxes match both their own rule and the general disabled rule. The one naming
    // QComboBox is more specific, so they keep the lighter background, while the light gray text
    // still comes from the general rule.
    static const char* styleSheet()
    {
        return "QWidget { background-color: rgb(93,93,93); }\n"
               "QLabel, QCheckBox, QRadioButton { color: white; }\n"
               "QLineEdit, QComboBox { color: black; background-color: white; }\n"
               "QComboBox QAbstractItemView { background-color: white; color: black; }\n"
               "QComboBox:disabled, QComboBox:disabled:read-only { background-color: "
               "rgb(170,170,170); }\n"
               "*:disabled { color: lightgray; background-color: rgb(93,93,93); }\n"
               "QMenu { color: white; background-color: rgb(93,93,93); border: 1px outset black; "
               "}\n"
               "QMenu::item:selected { background-color: rgb(100,100,100); }\n"
               "QMenu::item:disabled { color: lightgray; }";
    }

    // Call once per form, with a non-null widget that has no layout yet, because a top-level
    // layout is installed on it.
    void setupUi(QWidget* form)
    {
        // A name set by the caller beforehand is kept.
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("adjointe"));
        form->resize(618, 629);
        form->setStyleSheet(QString::fromLatin1(styleSheet()));
        // Passing the form makes this its top-level layout. The nested layouts below start without
        // a parent and are adopted when they are added to another one.
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

        // Appliance, its counter-plate.
        auto* top = new QHBoxLayout;
        auto* appliances = new QVBoxLayout;
        resine = OrderForm::make<QCheckBox>(form, "resine", true);
        metal = OrderForm::make<QCheckBox>(form, "metal", true);
        prov = OrderForm::make<QCheckBox>(form, "prov", true);
        appliances->addWidget(resine);
        appliances->addWidget(metal);
        appliances->addWidget(prov);
        top->addLayout(appliances);
        top->addWidget(OrderForm::line(form, "line", QFrame::VLine));
        auto* counterPlate = new QGridLayout;
        counterPlate->setSpacing(6);
        counterPlate->setContentsMargins(6, 0, 6, 0);
        // The two zero-size items occupy row 0, so the counter-plate controls start at row 1, in
        // column 1.
        counterPlate->addItem(new QSpacerItem(0, 0), 0, 0);
        counterPlate->addItem(new QSpacerItem(0, 0), 0, 1);
        centrepla = OrderForm::make<QCheckBox>(form, "centrepla");
        counterPlate->addWidget(centrepla, 1, 1);
        auto* teeth = new QVBoxLayout;
        teeth->setSpacing(0);
        nbDentLabel = OrderForm::make<QLabel>(form, "nbDentLabel");
        contreplakDents = OrderForm::make<QLineEdit>(form, "contreplakDents");
        // The limit also cuts text set from code, not just what the user types.
        contreplakDents->setMaxLength(35);
        teeth->addWidget(nbDentLabel);
        teeth->addWidget(contreplakDents);
        counterPlate->addLayout(teeth, 2, 1);
        top->addLayout(counterPlate);
        verticalLayout->addLayout(top);
        verticalLayout->addWidget(OrderForm::line(form, "line_2", QFrame::HLine));

        slideBas = OrderForm::pageButton(form, "slideBas", ":/Icon/icon/plus.png");
        verticalLayout->addWidget(slideBas);

        stackedWidget = new QStackedWidget(form);
        stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
        // Created without a parent, since addWidget hands the page over to the stack. Being added
        // first gives it index 0.
        page = new QWidget;
        page->setObjectName(QStringLiteral("page"));
        stackedWidget->addWidget(page);
        page_2 = new QWidget;
        page_2->setObjectName(QStringLiteral("page_2"));
        auto* complete = new QVBoxLayout(page_2);

        auto* boxes = new QHBoxLayout;
        auto* typeColumn = new QVBoxLayout;
        label_9 = OrderForm::make<QLabel>(page_2, "label_9", true);
        comboTypeDents = OrderForm::make<QComboBoxTovik>(page_2, "comboTypeDents");
        comboTypeDents->setMinimumHeight(20);
        // Qt ignores items added past this count; retranslateUi adds four.
        comboTypeDents->setMaxCount(25);
        typeColumn->addWidget(label_9);
        typeColumn->addWidget(comboTypeDents);
        auto* alloyColumn = new QVBoxLayout;
        label_10 = OrderForm::make<QLabel>(page_2, "label_10", true);
        comboAlliage = OrderForm::make<QComboBoxTovik>(page_2, "comboAlliage");
        comboAlliage->setMinimumHeight(20);
        alloyColumn->addWidget(label_10);
        alloyColumn->addWidget(comboAlliage);
        boxes->addLayout(typeColumn);
        boxes->addLayout(alloyColumn);
        complete->addLayout(boxes);
        // Without NoInsert, pressing Enter in an editable box would add the typed text to the
        // items, and the last item would no longer be the one retranslateUi put there.
        for (QComboBoxTovik* box : {comboTypeDents, comboAlliage})
            box->setInsertPolicy(QComboBox::NoInsert);

        auto* occlusion = new QHBoxLayout;
        label_12 = OrderForm::make<QLabel>(page_2, "label_12", true);
        // Check boxes do not exclude each other on their own, so keeping a single occlusion level
        // is left to the code that handles their clicks.
        OcclFaible = OrderForm::make<QCheckBox>(page_2, "OcclFaible");
        OcclMoyen = OrderForm::make<QCheckBox>(page_2, "OcclMoyen");
        OcclFort = OrderForm::make<QCheckBox>(page_2, "OcclFort");
        occlusion->addWidget(label_12);
        // A fixed gap of 20 pixels separates the caption from the choices. The expanding item at
        // the end of the row takes the spare width and keeps the boxes together on the left.
        occlusion->addItem(new QSpacerItem(20, 0, QSizePolicy::Fixed));
        occlusion->addWidget(OcclFaible);
        occlusion->addWidget(OcclMoyen);
        occlusion->addWidget(OcclFort);
        occlusion->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
        complete->addLayout(occlusion);
        complete->addWidget(OrderForm::line(page_2, "line_3", QFrame::HLine));

        label_11 = OrderForm::make<QLabel>(page_2, "label_11", true);
        complete->addWidget(label_11);
        auto* pei = new QHBoxLayout;
        pei->setSpacing(6);
        pei->setContentsMargins(9, 9, 9, 9);
        PEI = OrderForm::make<QCheckBox>(page_2, "PEI", true);
        // The two radio buttons share page_2 as parent and are the only ones there, so Qt makes
        // them exclusive: checking peiB unchecks peiH. Once one is checked, a click can no longer
        // leave both off.
        peiB = OrderForm::make<QRadioButton>(page_2, "peiB");
        peiH = OrderForm::make<QRadioButton>(page_2, "peiH");
        peiT = OrderForm::make<QLineEdit>(page_2, "peiT");
        peiT->setMaxLength(15);
        pei->addWidget(PEI);
        pei->addWidget(peiB);
        pei->addWidget(peiH);
        pei->addWidget(peiT);
        pei->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
        complete->addLayout(pei);

        auto* appointments = new QGridLayout;
        label_14 = OrderForm::make<QLabel>(page_2, "label_14");
        // The ordinal in this label is written with superscript markup, which must be rendered
        // rather than shown as typed.
        label_14->setTextFormat(Qt::RichText);
        ess1T = OrderForm::make<QLineEdit>(page_2, "ess1T");
        label_15 = OrderForm::make<QLabel>(page_2, "label_15");
        ess2T = OrderForm::make<QLineEdit>(page_2, "ess2T");
        label_16 = OrderForm::make<QLabel>(page_2, "label_16");
        ess3T = OrderForm::make<QLineEdit>(page_2, "ess3T");
        label_17 = OrderForm::make<QLabel>(page_2, "label_17");
        finiT = OrderForm::make<QLineEdit>(page_2, "finiT");
        // One limit for the three fitting dates and the finishing date.
        for (QLineEdit* edit : {ess1T, ess2T, ess3T, finiT})
            edit->setMaxLength(30);
        // Captions go in columns 0 and 2 and their entries in columns 1 and 3, two pairs to a row.
        // The third fitting therefore opens row 1 at column 0.
        appointments->addWidget(label_14, 0, 0);
        appointments->addWidget(ess1T, 0, 1);
        appointments->addWidget(label_15, 0, 2);
        appointments->addWidget(ess2T, 0, 3);
        appointments->addWidget(label_16, 1, 0);
        appointments->addWidget(ess3T, 1, 1);
        appointments->addWidget(label_17, 1, 2);
        appointments->addWidget(finiT, 1, 3);
        complete->addLayout(appointments);
        complete->addWidget(OrderForm::line(page_2, "line_4", QFrame::HLine));
        decontamin = OrderForm::make<QCheckBox>(page_2, "decontamin", true);
        complete->addWidget(decontamin);
        // Added after the empty page, so it gets index 1, the number used at the end of this
        // method.
        stackedWidget->addWidget(page_2);
        verticalLayout->addWidget(stackedWidget);

        slideHaut = OrderForm::pageButton(form, "slideHaut", ":/Icon/icon/minus.png");
        verticalLayout->addWidget(slideHaut);
        // Takes the height left over when the window is taller than the controls, which would
        // otherwise be spread apart.
        verticalLayout->addItem(
            new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

        const QString blue = QStringLiteral("color: rgb(112,173,211);");
        // A widget's own style sheet wins over the one inherited from the form, so these three
        // captions are blue instead of white, also while disabled.
        for (QCheckBox* box : {resine, metal, prov})
            box->setStyleSheet(blue);

        // The order follows the screen from top to bottom, with the page buttons before and after
        // the fields of page_2. By this point page_2 has joined the stack, so the listed widgets
        // are all in the same window.
        OrderForm::chainTabOrder(
            {resine,         metal,        prov,       centrepla, contreplakDents, slideBas,
             comboTypeDents, comboAlliage, OcclFaible, OcclMoyen, OcclFort,        PEI,
             peiB,           peiH,         peiT,       ess1T,     ess2T,           ess3T,
             finiT,          decontamin,   slideHaut});

        // Must follow the creation of the controls, since it dereferences them without a null
        // check.
        retranslateUi(form);
        // Setup ends with the filled page in front; a caller that wants the short form has to
        // switch to index 0.
        stackedWidget->setCurrentIndex(1);
    }

    // Can be called again after a language change, but the two combo boxes are emptied and
    // refilled, so the user's choice in them is lost and the first item becomes current.
    void retranslateUi(QWidget* form)
    {
        form->setWindowTitle(tr("Form"));
        resine->setText(tr("Appareil résine"));
        metal->setText(tr("Plaque métal"));
        prov->setText(tr("Appareil provisoire"));
        centrepla->setText(tr("Contreplaque"));
        nbDentLabel->setText(tr("Nb dent(s)"));
        label_9->setText(tr("Type de dents"));
        comboTypeDents->clear();
        // The position in the list is the item's index: Résine is 0 and Autres... is 3. Reordering
        // the texts changes what a given index means.
        comboTypeDents->addItems({tr("Résine"), tr("Céramique"), tr("Composite"), tr("Autres...")});
        label_10->setText(tr("Alliage"));
        comboAlliage->clear();
        comboAlliage->addItems({tr("CoCr"), tr("NiCr"), tr("Titane"), tr("Autres...")});
        label_12->setText(tr("Occlusion :"));
        OcclFaible->setText(tr("Faible"));
        OcclMoyen->setText(tr("Moyen"));
        OcclFort->setText(tr("Fort"));
        label_11->setText(tr("Dates RDV Cabinet"));
        PEI->setText(tr("PEI"));
        peiB->setText(tr("bas"));
        peiH->setText(tr("haut"));
        peiT->setPlaceholderText(tr("Observations..."));
        label_14->setText(tr("1<sup>er</sup> ess"));
        label_15->setText(tr("2<sup>ème</sup> ess"));
        label_16->setText(tr("3<sup>ème</sup> ess"));
        label_17->setText(tr("Finition"));
        decontamin->setText(tr("Empreinte décontaminée"));
    }

private:
    // The class is not a QObject and has no tr of its own. Texts are looked up in the "adjointe"
    // context, and one without a translation comes back as written, read as UTF-8.
    static QString tr(const char* text) { return QCoreApplication::translate("adjointe", text); }
};
