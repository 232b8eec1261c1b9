/*
 * Builds the widgets of the photo-set picker in code and exposes them as public pointers for the
 * dialog to fill and connect. An outer grid holds the list, the button below it and a panel to
 * their right; an inner grid in that panel holds captions and previews. setupUi has to run before
 * any pointer is used, and it sets the texts last, when all the widgets they go to exist.
 */
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSizePolicy>
#include <QWidget>

// Form of the photo-set picker: the list of received sets, "Ajouter" and the four previews.
class Ui_viewer_img_ctx
{
public:
    QGridLayout* gridLayout = nullptr;
    QListWidget* listAppliData = nullptr;
    QPushButton* pbAdd = nullptr;
    QWidget* widget = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* imgVisage = nullptr;
    QLabel* imgSourir = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* imeEcart1 = nullptr;
    QLabel* imgEcart2 = nullptr;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("viewer_img_ctx"));
        dialog->resize(604, 464);
        dialog->setStyleSheet(
            QStringLiteral("QWidget {\n\tbackground: rgb(93,93,93);\n\tcolor: white;\n}"));
        gridLayout = new QGridLayout(dialog);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        listAppliData = new QListWidget(dialog);
        listAppliData->setObjectName(QStringLiteral("listAppliData"));
        listAppliData->setMinimumWidth(300);
        gridLayout->addWidget(listAppliData, 0, 1);
        pbAdd = new QPushButton(dialog);
        pbAdd->setObjectName(QStringLiteral("pbAdd"));
        gridLayout->addWidget(pbAdd, 1, 1);
        widget = new QWidget(dialog);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Has to exist before the first makeLabel call, which places its label in this grid.
        gridLayout_2 = new QGridLayout(widget);
        gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
        // Captions take rows 0 and 2 and their previews rows 1 and 3, so each preview sits
        // directly under its caption.
        label = makeLabel(widget, "label", 0, 0);
        label_2 = makeLabel(widget, "label_2", 0, 1);
        imgVisage = makeLabel(widget, "imgVisage", 1, 0);
        imgSourir = makeLabel(widget, "imgSourir", 1, 1);
        label_3 = makeLabel(widget, "label_3", 2, 0);
        label_4 = makeLabel(widget, "label_4", 2, 1);
        imeEcart1 = makeLabel(widget, "imeEcart1", 3, 0);
        imgEcart2 = makeLabel(widget, "imgEcart2", 3, 1);
        // Spans rows 0 and 1 of column 2, beside both the list and the button. Grouping the labels
        // in one widget lets the dialog hide them together.
        gridLayout->addWidget(widget, 0, 2, 2, 1);
        retranslateUi(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        // A provisional title: the dialog sets its own after setupUi, and would have to do so
        // again after another call to this method.
        dialog->setWindowTitle(tr("Dialog"));
        pbAdd->setText(tr("Ajouter"));
        label->setText(tr("Photo visage"));
        label_2->setText(tr("Photo sourire"));
        label_3->setText(tr("Photo écarteur 1"));
        label_4->setText(tr("Photo écarteur 2"));
    }

private:
    // The class is no QObject and has no tr() of its own; this one uses the dialog's class name as
    // context, so both share one set of translations.
    static QString tr(const char* text)
    {
        return QCoreApplication::translate("viewer_img_ctx", text);
    }

    QLabel* makeLabel(QWidget* parent, const char* name, int row, int column)
    {
        auto* l = new QLabel(parent);
        l->setObjectName(QString::fromLatin1(name));
        gridLayout_2->addWidget(l, row, column);
        return l;
    }
};
