#pragma once

#include "notice.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QThread>

// Records the notices the code under test tells the user (boxes in the program) while it lives,
// in place of the presenter installed before it:
//
//   NoticeRecorder notices;
//   QVERIFY(!company.registerOnCloud());
//   QCOMPARE(notices.count(), 1);
//   QCOMPARE(notices.last().title, QString("Attention"));
//
// Notices told from a pool thread arrive through the interface thread's event loop: wait for
// them with waitFor().
class NoticeRecorder : public NoticePresenter
{
public:
    NoticeRecorder() : m_previous(Notices::installed()) { Notices::install(this); }
    ~NoticeRecorder() override { Notices::install(m_previous); }
    NoticeRecorder(const NoticeRecorder&) = delete;
    NoticeRecorder& operator=(const NoticeRecorder&) = delete;

    void present(const Notice& notice) override
    {
        m_seen.append(notice);
        if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
            ++m_offThread;
    }

    const QList<Notice>& seen() const { return m_seen; }
    int count() const { return m_seen.size(); }
    Notice last() const { return m_seen.value(m_seen.size() - 1); }
    QStringList texts() const
    {
        QStringList t;
        for (const Notice& n : m_seen)
            t << n.text;
        return t;
    }
    // Notices presented on another thread than the interface thread (a fault: 0 expected).
    int offThread() const { return m_offThread; }
    bool waitFor(int n, int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&]() { return m_seen.size() >= n; }, timeoutMs);
    }
    void clear() { m_seen.clear(); }

private:
    NoticePresenter* m_previous;
    QList<Notice> m_seen;
    int m_offThread = 0;
};
