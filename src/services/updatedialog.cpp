/*
 * Shows the state of a running download as text and reports its end through a flag. The
 * constructor makes the widgets as children of the dialog, so Qt deletes them with it, and starts
 * the animation at once. After that, infos() writes the file line and setBarValue() the progress
 * line; neither relies on the other, so they can be called in any order.
 */
#include "updatedialog.h"

#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QVBoxLayout>

// The resources of a static library are registered by hand, outside any namespace.
static void initServicesResources()
{
    Q_INIT_RESOURCE(services);
}

updateDialog::updateDialog(QWidget* parent) : QDialog(parent)
{
    initServicesResources();
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setStyleSheet(
        QStringLiteral("QDialog, QLabel { background-color: rgb(93,93,93); color: white; }"));

    m_layout = new QVBoxLayout(this);
    m_animation = new QMovie(QStringLiteral(":/Icon/icon/loadinfGif.gif"), QByteArray(), this);
    m_animationLabel = new QLabel(this);
    m_animationLabel->setObjectName(QStringLiteral("animationLabel"));
    m_animationLabel->setAlignment(Qt::AlignCenter);
    m_animationLabel->setMovie(m_animation);
    m_animation->start();
    m_fileLabel = new QLabel(this);
    m_fileLabel->setObjectName(QStringLiteral("fileLabel"));
    m_progressLabel = new QLabel(this);
    m_progressLabel->setObjectName(QStringLiteral("progressLabel"));
    cancelButton = new QPushButton(tr("Annuler"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));

    m_layout->addWidget(m_animationLabel);
    m_layout->addWidget(m_fileLabel);
    m_layout->addWidget(m_progressLabel);
    m_layout->addWidget(cancelButton);
}

updateDialog::~updateDialog() = default;

void updateDialog::infos(const QString& name, int number)
{
    m_fileName = name;
    m_number = number;
    m_fileLabel->setText(tr("Téléchargement du fichier : ") + name);
}

void updateDialog::setBarValue(qlonglong val, qlonglong val2)
{
    // Also keeps zero out of the division below. The completion flag is left as it was, and 5000
    // bytes show as 4 Ko because the division truncates.
    if (val2 <= 0) {
        // Size not announced: no percentage, only what has arrived.
        m_progressLabel->setText(tr("Avancement : ") + tr("%1 Ko reçus").arg(val / 1024));
        return;
    }
    // Multiplied before dividing, or the integer quotient would stay 0 until the end. It
    // truncates: 1999 of 2000 bytes gives 99, so 100 is not reached early.
    const qint64 percent = qint64(val) * 100 / qint64(val2);
    if (percent == 100)
        completed = true;
    m_progressLabel->setText(tr("Avancement : ") + QString::number(percent) + QStringLiteral("%"));
}
