#pragma once

#include <memoryviewer.h>
#include <modalcloser.h>

#include <QApplication>
#include <QLayout>
#include <QList>
#include <QPair>
#include <QProgressBar>
#include <QStringList>
#include <QToolButton>

#include <functional>

// What the device's memory dialog showed when it was answered.
struct MemoryDialogSeen
{
    QString title;
    QStringList captions;
};

// Answers the next memory dialog: notes its title and its tiles' captions into *seen, then runs
// `act` with the dialog and its tiles in the order shown.
inline void answerMemoryDialog(ModalCloser& closer, MemoryDialogSeen* seen,
                               std::function<void(memoryViewer*, QList<QToolButton*>)> act)
{
    closer.handleNext([seen, act](QWidget* w) {
        auto* d = qobject_cast<memoryViewer*>(w);
        if (!d)
            return false;
        seen->title = d->windowTitle();
        QList<QToolButton*> tiles;
        QLayout* flow = d->form()->scroll->layout();
        for (int i = 0; i < flow->count(); ++i) {
            auto* t = qobject_cast<QToolButton*>(flow->itemAt(i)->widget());
            tiles << t;
            seen->captions << t->text();
        }
        act(d, tiles);
        return true;
    });
}

// Notes the deletion progress bar's text and value when a window shows it.
inline void noteDeletionProgress(QList<QPair<QString, int>>* bar)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* b = top->findChild<QProgressBar*>("deletionProgress"))
            if (top->isVisible())
                *bar << qMakePair(b->format(), b->value());
}

// Records, by name and in order, the import signals that both device links emit.
template <class Link>
void recordImportSignals(QObject* context, Link* link, QStringList* seen)
{
    QObject::connect(link, &Link::setUiInactive, context, [seen] { *seen << "setUiInactive"; });
    QObject::connect(link, &Link::setUiActive, context, [seen] { *seen << "setUiActive"; });
    QObject::connect(link, &Link::loadingStart, context, [seen] { *seen << "loadingStart"; });
    QObject::connect(link, &Link::loadingStop, context, [seen] { *seen << "loadingStop"; });
    QObject::connect(link, &Link::loadingText, context, [seen](const QString& t) { *seen << "loadingText:" + t; });
    QObject::connect(link, &Link::build_fiche_list, context,
                     [seen](const QString& t) { *seen << "build_fiche_list:" + t; });
    QObject::connect(link, &Link::reloadFicheApresAjoutProthese, context,
                     [seen](uint id) { *seen << "reloadFicheApresAjoutProthese:" + QString::number(id); });
}
