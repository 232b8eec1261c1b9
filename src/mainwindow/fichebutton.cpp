#include "fichebutton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

FicheButton::FicheButton(bool compareEnabled)
    : m_icon(new QLabel())
    , m_title(new QLabel())
    , m_description(new QLabel())
    , m_compare(new QCheckBox(tr("Comparer")))
{
    setObjectName(QStringLiteral("FicheButton"));
    setFixedSize(WIDTH, HEIGHT);
    connect(this, &QPushButton::clicked, this, &FicheButton::signalActivator);
    setFicheId(NO_ID);

    // Names and texts of the record come from outside: shown as plain text.
    m_title->setTextFormat(Qt::PlainText);
    m_description->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* row = new QWidget();
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(m_icon);
    rowLayout->addWidget(m_title);
    rowLayout->addStretch();
    layout->addWidget(row);
    layout->addWidget(m_description);
    layout->addStretch();
    layout->addWidget(m_compare);
    m_compare->setEnabled(compareEnabled);
    connect(m_compare, &QCheckBox::toggled, this, [this](bool) { emit compareToggled(this); });
}

FicheButton::~FicheButton() = default;

void FicheButton::setFicheId(uint id)
{
    setAccessibleDescription(QString::number(id));
}

uint FicheButton::getFicheId() const
{
    return accessibleDescription().toUInt();
}

void FicheButton::signalActivator()
{
    emit sendId(getFicheId());
}

void FicheButton::setText(const QString& text)
{
    m_title->setText(text);
}

void FicheButton::setDescription(const QString& text)
{
    m_description->setText(text);
}

void FicheButton::setIcon(const QIcon& icon)
{
    m_icon->setPixmap(icon.pixmap(20, 20, QIcon::Normal, QIcon::Off));
}

bool FicheButton::isCompareChecked() const
{
    return m_compare->isChecked();
}

void FicheButton::setCompareChecked(bool checked)
{
    m_compare->setChecked(checked);
}

void FicheButton::setAvancement(int avancement, bool waiting)
{
    QString colour;
    switch (avancement) {
    case 0:
        colour = QStringLiteral("black");
        break;
    case 1:
        colour = waiting ? QStringLiteral("grey") : QStringLiteral("rgb(1,130,180)");
        m_compare->setEnabled(!waiting);
        break;
    case 2:
    case 4:
        colour = QStringLiteral("rgb(17,150,12)");
        break;
    default:
        break;
    }
    // The texts take the interface's face at 9 pt, the size the tile's look asks for, from a
    // last rule of the tile's own sheet: its first rule names the face in an order the toolkit
    // does not read, and only a sheet as near as the tile's can set it again (a sheet on each
    // text cost three more sheets to style per tile). Three lines of patient, partner and date
    // fit the tile's 250 pixels.
    setStyleSheet(
        QStringLiteral("QWidget{font: Gotham 75 9pt; color: %1; background: rgba(230,230,230,255);}"
                       "QPushButton{border: 1px solid rgb(1,175,210);}"
                       "QLabel, QCheckBox{font-family: Gotham; font-size: 9pt;}")
            .arg(colour));
}
