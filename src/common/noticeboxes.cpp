/*
 * Builds a new local message box for each notice; exec() keeps present() from returning until the
 * user has closed it.
 */
#include "noticeboxes.h"

#include "qmessageboxx.h"

void NoticeBoxes::present(const Notice& notice)
{
    qmessageboxx box;
    box.setIcon(notice.kind == Notice::Critical  ? QMessageBox::Critical
                : notice.kind == Notice::Warning ? QMessageBox::Warning
                                                 : QMessageBox::NoIcon);
    box.setWindowTitle(notice.title);
    box.setText(notice.text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
