/*
 * Builds and runs the modal help dialog of the shade-difference tool. The content is a scrolling
 * column of titles, spacers and panels; the labels of a panel come from a table of fixed pixel
 * positions that panel() turns into widgets. Object names tie the parts together: a style sheet
 * selector and the final adjustments find their widgets by them, so renaming a table entry means
 * changing those places too.
 */
#include "fiche.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Translation for title() and panel(). The context string is part of the lookup key, and a text
// with no translation comes back unchanged.
QString tr(const char* text)
{
    return QCoreApplication::translate("EcartTeinteInfo", text);
}

// One label of a panel, placed by hand. The rectangle is in pixels from the panel's top left
// corner.
struct PlacedLabel
{
    const char* name;
    int x, y, w, h;
    // Null leaves the label with what it inherits from the dialog's style sheet.
    const char* style;
    // Horizontal part only; panel() adds the vertical centring.
    Qt::Alignment align;
    bool wrap;
    // Null for labels that exist only to show a background picture.
    const char* text;
};

QFont titleFont()
{
    QFont f;
    f.setPointSize(12);
    return f;
}

QLabel* title(QWidget* parent, const char* name, const char* text)
{
    auto* l = new QLabel(tr(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(titleFont());
    l->setStyleSheet(QStringLiteral("border: none;"));
    return l;
}

// The labels are children without a layout, so the panel cannot derive its size from them and the
// caller's minimum has to cover the rectangles. In the second panel the lowest label ends at 510 +
// 231 = 741, within the 750 given. Labels created later lie above earlier ones where they overlap.
QWidget* panel(QWidget* parent, const char* name, QSize min, QSize max, const char* style,
               const QList<PlacedLabel>& labels)
{
    auto* p = new QWidget(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setMinimumSize(min);
    p->setMaximumSize(max);
    // A sheet set here also reaches the labels inside. The first panel therefore selects itself by
    // object name, which keeps its border off them.
    if (style)
        p->setStyleSheet(QString::fromUtf8(style));
    for (const PlacedLabel& d : labels) {
        auto* l = new QLabel(p);
        l->setObjectName(QString::fromLatin1(d.name));
        l->setGeometry(d.x, d.y, d.w, d.h);
        if (d.style)
            l->setStyleSheet(QString::fromUtf8(d.style));
        l->setAlignment(d.align | Qt::AlignVCenter);
        l->setWordWrap(d.wrap);
        l->setText(d.text ? tr(d.text) : QString());
    }
    return p;
}

// An empty spacer between sections. 50 is a minimum, so the column may stretch it.
QWidget* gap(QWidget* parent, const char* name)
{
    auto* g = new QWidget(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setMinimumHeight(50);
    return g;
}

// The whole text is the key of its translation: changing even one character here makes existing
// translations miss, and the French text appears instead. The same holds for the text below.
const char* const kLabExplanation = "C’est un espace colorimétrique défini par la Commission "
                                    "internationale de l’éclairage (CIE) en 1976.\n\n"
                                    "Il exprime la couleur en trois valeurs:\n- L* pour la "
                                    "luminosité indiquée entre le noir (0) au blanc (100)\n"
                                    "- a* du vert (-) au rouge (+)\n- b* du bleu (-) au jaune "
                                    "(+)\n\nCIELAB a été conçu pour que la même quantité de "
                                    "changement numérique dans ces valeurs corresponde à peu près "
                                    "à la même quantité de changement perçu visuellement.";

const char* const kLchExplanation = "L’espace colorimétrique L*C* h a le même diagramme que "
                                    "l’espace colorimétrique L*a*b* mais utilise des coordonnées "
                                    "cylindriques au lieu de coordonnées cartésiennes.\n\nDans cet "
                                    "espace colorimétrique:\n- L* indique la luminosité\n"
                                    "- C* représente la chromaticité\n- h est l’angle de "
                                    "teinte\n\nLa valeur de la chromaticité C* est la distance de "
                                    "l’axe de luminosité (L*).\nL’angle de teinte commence sur "
                                    "l’axe +a* et est exprimé en degrés (par exemple, 0° est "
                                    "+a*, ou rouge, et 90° est +b, ou jaune).";

} // namespace

// The help dialog of the shade-difference tool: what the display shows and the two colour spaces.
void fiche::on_tbEcartTeinteInfo_clicked()
{
    // On the stack and without a parent: the dialog and the widgets it owns are destroyed when the
    // slot returns.
    QDialog dialog(nullptr);
    dialog.setObjectName(QStringLiteral("EcartTeinteInfo"));
    // Removes the question mark button that Windows puts in a dialog's title bar.
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog.setFixedSize(700, 650);
    dialog.setWindowTitle(tr("Information"));
    dialog.setStyleSheet(QStringLiteral("background-color: rgb(72,72,72);\ncolor: white;"));
    auto* box = new QVBoxLayout(&dialog);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto* scroll = new QScrollArea(&dialog);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    // The panels are at least 650 wide in a dialog of 700, which leaves 50 pixels for the margins
    // and the vertical bar. Scrolling is vertical, since the minimum heights of the panels alone
    // come to 400 + 750 + 850 = 2000.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // Created without a parent; the scroll area takes ownership in setWidget().
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto* column = new QVBoxLayout(content);

    const Qt::Alignment left = Qt::AlignLeft, centre = Qt::AlignHCenter, right = Qt::AlignRight;
    const char* framed = "border: 1px solid white;";
    const char* none = "border: none;";
    const char* space =
        "background: url(:/BackGround/images/Background/color_space.png) no-repeat;";
    // The dialog's sheet gives its children a dark background and white text. Captions lying on a
    // picture need a transparent background so as not to cover it, and these also turn black.
    const char* onPicture = "background: transparent; color: black;";
    // Transparent as well, but the text keeps the dialog's white.
    const char* clear = "background: transparent;";

    column->addWidget(title(content, "label_7", "Ajustement de la couleur"));
    // The only panel without an upper size limit. If it grows, the labels stay at their fixed
    // positions and the extra room appears to the right and below.
    column->addWidget(
        panel(content, "qwShadeToolInfos", QSize(650, 400), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
              "#qwShadeToolInfos {\n\tborder: 1px solid white;\n}",
              {{"label_2", 30, 90, 399, 199,
                "background: url(:/BackGround/images/Background/ecart_teinte_info.png) no-repeat;",
                left, false, nullptr},
               {"label", 130, 40, 251, 51, framed, left, true, "Couleur la plus proche trouvée."},
               {"label_8", 130, 290, 251, 51, framed, left, true, "Cible sur la dent"},
               {"label_4", 420, 150, 91, 31, none, left, false, "Excellent"},
               {"label_5", 420, 180, 91, 31, none, left, false, "Bon"},
               {"label_6", 420, 210, 91, 41, none, left, false, "Passable"},
               {"labDeltaE", 390, 290, 251, 71, framed, left, true,
                "Différence entre la couleur la plus proche déterminée et la zone ciblée sur la "
                "dent (ΔE)"}}));
    column->addWidget(gap(content, "widget_3"));
    column->addWidget(title(content, "label_10", "L’espace chromatique L*a*b* CIE:"));
    // Minimum and maximum are equal, so this panel never resizes. The axis labels are set around
    // the picture, which covers x 140 to 540 and y 60 to 460: "+a*" starts at 540, on its right
    // edge, and the black end of the L axis at 470, just below it. Moving the picture means moving
    // them all.
    column->addWidget(panel(
        content, "widget", QSize(650, 750), QSize(650, 750), nullptr,
        {{"label_3", 140, 60, 400, 400, space, left, false, nullptr},
         {"label_9", 310, 10, 71, 51, nullptr, centre, false, "(L) 100\nBlanc"},
         {"label_11", 540, 240, 71, 41, "background: rgb(126,30,37);", left, false, "+a*\nRouge"},
         {"label_12", 70, 240, 71, 41, "background: rgb(112,171,107);", left, false, "-a*\nVert"},
         {"label_13", 230, 310, 81, 41, "background: rgb(53,64,104);", left, false, "-b*\nBleu"},
         {"label_14", 400, 150, 71, 51, "background: rgb(242,212,80);", left, false, "+b*\nJaune"},
         {"label_15", 300, 470, 81, 41, nullptr, centre, false, "(L) 0\nNoir"},
         {"label_16", 20, 510, 631, 231, nullptr, left, true, kLabExplanation}}));
    column->addWidget(gap(content, "widget_4"));
    column->addWidget(title(content, "label_18", "Espace chromatique CIE L*C*h:"));
    // The picture is 10 pixels further left and 30 lower than in the panel above, so positions
    // cannot be copied between the two tables. The three right-aligned lightness captions share
    // the right edge 321: 210 + 111, 230 + 91 and 220 + 101.
    column->addWidget(
        panel(content, "widget_2", QSize(650, 850), QSize(650, 800), nullptr,
              {{"label_17", 130, 90, 400, 400, space, left, false, nullptr},
               {"label_19", 300, 40, 71, 41, nullptr, centre, false, "100\nBlanc"},
               {"label_20", 220, 340, 81, 41, "background: rgb(53,64,104);", left, false, "-b*"},
               // Wider to the left than the others (its right edge where theirs is): the
               // interface's font needs 103 px for the caption.
               {"label_21", 210, 170, 111, 31, onPicture, right, false, "Luminosité (L)"},
               {"label_22", 230, 90, 91, 31, onPicture, right, false, "Lumineux"},
               {"label_23", 220, 260, 101, 31, onPicture, right, false, "Sombre"},
               {"label_24", 460, 210, 91, 31, onPicture, left, false, "Teinte (H)"},
               {"label_25", 350, 270, 81, 21, clear, centre, false, "Pâle"},
               {"label_26", 410, 250, 111, 41, clear, centre, true, "Chroma plus intense (C)"},
               {"label_27", 540, 280, 51, 21, clear, left, false, "+a*"},
               {"label_28", 70, 280, 51, 21, clear, right, false, "-a*"},
               {"label_29", 290, 500, 81, 51, nullptr, centre, false, "0\nNoir"},
               {"label_30", 380, 210, 51, 21, clear, left, false, "+b*"},
               {"label_31", 20, 540, 641, 281, nullptr, left, true, kLchExplanation}}));
    // The label of the picture of the first panel lies under the others.
    if (auto* picture = content->findChild<QLabel*>(QStringLiteral("label_2")))
        picture->lower();
    // The "-a*" label reaches 70 + 71 = 141, one pixel into this picture, which starts at 140.
    // Lowering the picture keeps the label on top whatever the order of the table.
    if (auto* picture = content->findChild<QLabel*>(QStringLiteral("label_3")))
        picture->lower();
    // Here several captions lie well inside the picture and would vanish beneath it if it were
    // moved up.
    if (auto* picture = content->findChild<QLabel*>(QStringLiteral("label_17")))
        picture->lower();
    // findChild() compares the full name, so "label" does not match "label_2" or the other
    // numbered ones.
    if (auto* l = content->findChild<QLabel*>(QStringLiteral("label")))
        l->setFont(QFont(QStringLiteral("MS Shell Dlg 2")));
    // Done once the column is filled: a scroll area needs the widget's layout in place before it
    // is handed over.
    scroll->setWidget(content);
    box->addWidget(scroll);
    // Blocks this slot until the dialog is closed, while events continue to be handled.
    dialog.exec();
}
