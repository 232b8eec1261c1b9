/*
 * Builds a widget from a title band stacked on a content widget without a gap. The constructor
 * hands the caller's layout to the content widget, and addWidget later appends to that same
 * layout.
 */
#include "tovikgroupbox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TovikGroupBox::TovikGroupBox(const QString& title, QLayout* layout, QWidget* parent)
    : QWidget(parent)
    , m_content(new QWidget(this))
{
    m_content->setLayout(layout);
    m_content->setObjectName(QStringLiteral("tgbContentWidget"));
    // A null layout is accepted, but the content widget then has none and addWidget does nothing.
    if (layout)
        layout->setContentsMargins(1, 1, 1, 1);

    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("tgbTitleLabel"));
    auto* titleWidget = new QWidget(this);
    auto* titleLayout = new QHBoxLayout(titleWidget);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(titleLabel);
    titleWidget->setObjectName(QStringLiteral("tgbTitleWidget"));

    // The # selectors match the object names set above; changing a name in one place only loses
    // that part's styling.
    setStyleSheet(QStringLiteral(
        "#tgbContentWidget {   border: 1px solid rgb(0, 175, 209);   border-top: 1px solid "
        "rgb(107, 106, 106);}#tgbTitleWidget {   background-color: rgb(107, 106, 106);   "
        "padding: 2px;}#tgbTitleLabel {   background: transparent;   color: white;   "
        "margin-left: 16px;}"));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    box->addWidget(titleWidget);
    box->addWidget(m_content);
}

TovikGroupBox::~TovikGroupBox() = default;

void TovikGroupBox::addWidget(QWidget* widget)
{
    if (!widget || !m_content->layout())
        return;
    m_content->layout()->addWidget(widget);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // This replaces any style sheet the widget already had.
    widget->setStyleSheet(QStringLiteral("background: transparent"));
}
