#include "fiche.h"

#include "analysistypes.h"
#include "fiche_form.h"

#include <QEvent>
#include <QGraphicsView>
#include <QMouseEvent>
#include <cmath>

// Events of the window itself and of the analysis view's viewport. Every event goes on to its
// target except a close request: it becomes a request to the main window, which deletes the
// window, and is consumed so that the widget's own close handling cannot accept it again.
bool fiche::eventFilter(QObject* watched, QEvent* event)
{
    if (isLoading || !isVisible())
        return false;
    if (watched == this && event->type() == QEvent::Resize)
        resizeImages();
    if (event->type() == QEvent::Close) {
        closeFiche();
        event->ignore();
        return true;
    }
    if (watched == ui->imageCommande->viewport()) {
        const QEvent::Type t = event->type();
        if (t == QEvent::MouseButtonRelease || t == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(event);
            const int x = qBound(0, int(std::floor(me->localPos().x() + 0.5)), Analysis::Size - 1);
            const int y = qBound(0, int(std::floor(me->localPos().y() + 0.5)), Analysis::Size - 1);
            if (ui->butMultizone->isChecked()
                && (t == QEvent::MouseButtonRelease || me->buttons() == Qt::LeftButton))
                multizoneShadeSelect(x, y);
        }
        scene->update();
    }
    return false;
}

// The pointer tools of the analysis view come with the measuring, brightness and contrast,
// contour retouch and shade-difference tools; until then their buttons only release the tool.
void fiche::buildContour()
{
    qInfo("fiche::buildContour() : contour retouch not available");
}

void fiche::ecartTeinteSelected()
{
    qInfo("fiche::ecartTeinteSelected() : shade-difference tool not available");
}

void fiche::analyseBlWhSelected()
{
    qInfo("fiche::analyseBlWhSelected() : brightness and contrast tool not available");
}

void fiche::measuringSelected()
{
    qInfo("fiche::measuringSelected() : measuring tool not available");
}

void fiche::setBrightnessContrast()
{
}

void fiche::shadeDifferenceSpaceChanged(bool)
{
}

void fiche::on_tbEcartTeinteInfo_clicked()
{
}
