/*
 * Brings a notice from the thread that calls tell() to the presenter, or to the log. The presenter
 * is looked up when the notice is shown, not when it is queued, so a waiting notice goes to
 * whichever one is installed by then.
 */
#include "notice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include <atomic>

namespace {

std::atomic<NoticePresenter*> g_presenter{nullptr};

void present(const Notice& notice)
{
    NoticePresenter* presenter = g_presenter.load();
    if (presenter)
        presenter->present(notice);
    else
        qInfo().noquote() << "Notice:" << notice.title << "-" << notice.text;
}

} // namespace

namespace Notices {

void install(NoticePresenter* presenter)
{
    g_presenter.store(presenter);
}

NoticePresenter* installed()
{
    return g_presenter.load();
}

void tell(Notice::Kind kind, const QString& title, const QString& text)
{
    const Notice notice{kind, title, text};
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no thread to queue to, so the notice is presented on
    // the calling one.
    if (!app || QThread::currentThread() == app->thread())
        present(notice);
    else
        QMetaObject::invokeMethod(
            app, [notice]() { present(notice); }, Qt::QueuedConnection);
}

} // namespace Notices
