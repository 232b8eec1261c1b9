#pragma once

#include <QString>

// What the lower areas tell the user (a failure, the result of a check) without knowing how it
// is shown. The interface installs a presenter that shows a message box (NoticeBoxes); with
// none installed, as in the tests of the data and service areas, a notice is only logged.
//
// Notices::tell on the interface thread (the application object's) presents at once: a box
// presenter returns when the user has closed it, as the box's own exec() would. From any other
// thread the notice is queued to the interface thread and tell returns at once, so that work on
// the pool never waits for the user.
struct Notice
{
    enum Kind { Plain, Warning, Critical }; // Plain: no icon
    Kind kind = Plain;
    QString title;
    QString text;
};

class NoticePresenter
{
public:
    virtual ~NoticePresenter() = default;
    virtual void present(const Notice& notice) = 0;
};

namespace Notices {

// The presenter of the process (nullptr: log only); the caller keeps it alive while installed.
void install(NoticePresenter* presenter);
NoticePresenter* installed();

void tell(Notice::Kind kind, const QString& title, const QString& text);

} // namespace Notices
