// Every window and dialog of the program, shown offscreen as a user meets it, at the size of a
// common laptop screen (1366 x 768) and at its own minimum size: no text a user must read is
// cut (a label, button or line edit narrower than its text, a wrapped text shorter than its
// lines), no window is larger than that screen, and no text of the toolkit is left in English.
// A failure names the window, the widget and the text, so it says what to fix.
//
// CHROMALYNE_CLIPPING_SHOTS=<folder> also writes a picture of every window at every size there.

#include "caseworld.h"
#include "demoshades.h"
#include "simrecord.h"

#include <comparatordialog.h>
#include <contacts.h>
#include <fiche.h>
#include <fiche_form.h>
#include <firstopen.h>
#include <goldenimage.h>
#include <market.h>
#include <memorychoice.h>
#include <modalcloser.h>
#include <parametresdialog.h>
#include <parametresdialog_form.h>
#include <qcalendartovik.h>
#include <qdialogadduser.h>
#include <senddialog.h>
#include <shippingdatedialog.h>
#include <startup.h>
#include <tovikgui_tools.h>
#include <viewer_device.h>

#include <QAbstractScrollArea>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QToolBox>
#include <QToolButton>
#include <QTranslator>
#include <QtConcurrent>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <functional>
#include <unistd.h>

namespace {

// Shows windows and dialogs on a simulated screen, measures the text of their visible child
// widgets against the room they got, and collects one line for each offence; a test passes when
// its list is empty. checkWindow is the centre: it resizes a window through three sizes and hands
// it to clippedTexts and overlaps at each one. checkModal wraps it for dialogs that block their
// caller. main must set the screen size before any window exists, and initTestCase must load style
// and catalogues, start the shared CaseWorld and insert two records before the other tests can
// open a case.
const QSize kScreen(1366, 768);

// Texts of the toolkit's own buttons and dialogs in English: none may show once its French
// catalogue is loaded.
const QStringList& englishTexts()
{
    // Callers compare whole strings, so "Open" matches a button reading "Open" but not one reading
    // "Open the record". Entries that hold an ampersand match just a raw text with the mnemonic at
    // the same place.
    static const QStringList texts{"Cancel",
                                   "Open",
                                   "Save",
                                   "Yes",
                                   "No",
                                   "Close",
                                   "Apply",
                                   "Reset",
                                   "Help",
                                   "Discard",
                                   "Choose",
                                   "Look in:",
                                   "File name:",
                                   "Files of type:",
                                   "File &name:",
                                   "Back",
                                   "Forward",
                                   "Parent Directory",
                                   "Create New Folder",
                                   "List View",
                                   "Detail View",
                                   "Yes to &All",
                                   "No to A&ll",
                                   "Save All",
                                   "Abort",
                                   "Retry",
                                   "Ignore",
                                   "Restore Defaults",
                                   "Select All",
                                   "&Undo",
                                   "&Redo",
                                   "Cu&t",
                                   "&Copy",
                                   "&Paste",
                                   "Delete"};
    return texts;
}

// Month and day names of an English calendar.
bool isEnglishCalendarText(const QString& text)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Both month forms are tried because a locale may write a month differently when it stands
    // alone. The comparison is exact and case-sensitive, so French "mars" does not pass for
    // "March".
    for (int m = 1; m <= 12; ++m)
        if (text == english.monthName(m) || text == english.standaloneMonthName(m))
            return true;
    // Days run from 1, Monday, to 7, Sunday, in the short and the long form: "Mon" and "Monday"
    // both count as English.
    for (int d = 1; d <= 7; ++d)
        if (text == english.dayName(d, QLocale::ShortFormat) || text == english.dayName(d))
            return true;
    return false;
}

// Gives the text as drawn: a single ampersand marks a shortcut and vanishes, a doubled one is
// drawn as one. The pairs are parked as a control character first, or the removal would take them
// too: "Save && &Quit" becomes "Save \x01 &Quit", then "Save \x01 Quit", then "Save & Quit".
QString withoutMnemonics(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Splits at plain newlines and at the two Unicode separators that Qt's rich text uses for line and
// paragraph ends. Empty parts are kept, so an empty text gives one empty line and a trailing
// newline counts as one more line in the height.
QStringList linesOf(const QString& text)
{
    QString t = text;
    t.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

// Lines are measured one by one, since a font's advance over the whole string would add them up as
// if they stood side by side. An empty text gives 0.
int widestLine(const QFontMetrics& fm, const QString& text)
{
    int w = 0;
    for (const QString& line : linesOf(text))
        w = qMax(w, fm.horizontalAdvance(line));
    return w;
}

// Follows the choice QLabel makes itself: an explicit format decides, and with AutoText the
// content does. A wrong answer here would count tags as visible characters and make the text look
// far too wide.
bool isRich(const QLabel* label)
{
    return label->textFormat() == Qt::RichText
           || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// The size of a label's text laid out on one line per paragraph.
QSizeF richTextSize(const QLabel* label)
{
    // A scratch document stands in for the label's own, which is not accessible. Its margin is set
    // to 0 because the default of 4 px would add 8 px to both the width and the height, and
    // wrapping is off so that idealWidth is the width the longest paragraph wants.
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    doc.setDocumentMargin(0);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    doc.setHtml(label->text());
    return QSizeF(doc.idealWidth(), doc.size().height());
}

// Object names from the window down to the widget, the unnamed ones left out.
QString pathOf(const QWidget* w, const QWidget* top)
{
    // The walk goes upwards and prepends, so the names read from the outside in; it stops before
    // the window itself, whose name the caller already reports. Qt's internal "qt_" names are
    // skipped.
    QStringList names;
    for (const QWidget* p = w; p && p != top; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            names.prepend(p->objectName());
    // Keeps the three names nearest to the widget: a/b/c/d becomes b/c/d. The class name is
    // appended in every case, so a widget without any named ancestor can still be recognised.
    if (names.size() > 3)
        names = names.mid(names.size() - 3);
    return QStringLiteral("%1 <%2>").arg(names.join(QLatin1Char('/')),
                                         QString::fromLatin1(w->metaObject()->className()));
}

// The part of a widget that its ancestors leave visible, in its own coordinates: a scroll area's
// content is visible through scrolling, so the clip stops there.
QRect visiblePart(const QWidget* w, const QWidget* top)
{
    // Starts from the whole widget and intersects it with one ancestor after the other, up to and
    // including the window.
    QRect r = w->rect();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        // Tested before the intersection, so the viewport itself does not clip either. Without
        // this stop, rows scrolled out of sight would be reported as cut.
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
            break;
        // The ancestor's rectangle is moved into the widget's coordinates. A widget 50 px wide at
        // x = 80 in a parent 100 px wide sees that parent from -80 to 19, which leaves 0 to 19, or
        // 20 px, visible.
        r &= QRect(w->mapFrom(p, QPoint(0, 0)), p->size());
        if (p == top)
            break;
    }
    return r;
}

// Where the text of a widget lies: a size aligned in the room the widget gives it.
QRect placed(const QWidget* w, Qt::Alignment alignment, const QSize& size, const QRect& room)
{
    // The size may exceed the room; the result then sticks out, which is what cut looks for.
    // Centred, 120 px in a room of 100 px starts at -10 and overhangs by 10 px at both ends;
    // left-aligned, it overhangs at the right alone. The layout direction mirrors left and right
    // for right-to-left widgets.
    return QStyle::alignedRect(w->layoutDirection(), alignment, size, room);
}

// How a text laid at `text` fits what is visible of its widget: empty when whole.
QString cut(const QRect& text, const QRect& visible, bool checkHeight)
{
    // One pixel at each side is tolerated for rounding. QRect's right edge is inclusive, hence the
    // + 1 in the shown width: text from 0 to 119 over a visible 0 to 99 reports "needs 120 px
    // wide, shows 100". The qMax with 0 covers a text that lies wholly outside the visible part.
    if (text.left() < visible.left() - 1 || text.right() > visible.right() + 1)
        return QStringLiteral("needs %1 px wide, shows %2")
            .arg(text.width())
            .arg(qMax(0, qMin(text.right(), visible.right()) - qMax(text.left(), visible.left()) + 1));
    // Reached when the width fits, so one text yields one message at most. The tolerance is 3 px
    // here, because a font's line height includes room above and below the letters that may be
    // lost without harm.
    if (checkHeight && (text.top() < visible.top() - 3 || text.bottom() > visible.bottom() + 3))
        return QStringLiteral("needs %1 px high, shows %2")
            .arg(text.height())
            .arg(qMax(0, qMin(text.bottom(), visible.bottom()) - qMax(text.top(), visible.top()) + 1));
    return QString();
}

// Searches nested layouts as well, since a widget in a row inside a column is still a child of the
// same parent widget.
bool inLayout(const QLayout* layout, const QWidget* w)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        // An item holds a widget, a layout or a spacer. For an item that is not a layout, layout()
        // is null and the recursive call ends at the guard above.
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w || inLayout(item->layout(), w))
            return true;
    }
    return false;
}

// Widgets that a layout squeezed below their minimum sizes lie over one another.
QStringList overlaps(QWidget* top, const QString& where)
{
    QStringList out;
    // findChildren leaves out the window itself, so it is added by hand; otherwise its own
    // top-level layout would go unchecked.
    QList<QWidget*> parents = top->findChildren<QWidget*>();
    parents << top;
    for (QWidget* parent : parents) {
        if (!parent->isVisible() || !parent->layout() || parent->window() != top)
            continue;
        // Collects the visible children that this parent's layout manages. Children placed by
        // hand, such as an overlay meant to lie on top of others, are left out because their
        // overlap is no sign of a squeezed layout.
        QList<QWidget*> placed;
        for (QObject* o : parent->children())
            if (auto* w = qobject_cast<QWidget*>(o);
                w && w->isVisible() && !w->isWindow() && inLayout(parent->layout(), w) && !w->rect().isEmpty())
                placed << w;
        for (int i = 0; i < placed.size(); ++i)
            for (int j = i + 1; j < placed.size(); ++j) {
                // Both geometries are in the coordinates of the same parent, so they can be
                // intersected directly. Starting j at i + 1 takes each pair once, and a shared
                // strip of a single pixel is let pass.
                const QRect both = placed[i]->geometry() & placed[j]->geometry();
                if (both.width() > 1 && both.height() > 1)
                    out << QStringLiteral("%1: %2 and %3 overlap by %4 x %5 px")
                               .arg(where, pathOf(placed[i], top), pathOf(placed[j], top))
                               .arg(both.width())
                               .arg(both.height());
            }
    }
    return out;
}

// What the user could not read in the window as it is now, one line per offender.
QStringList clippedTexts(QWidget* top, const QString& where)
{
    QStringList out;
    // Does nothing for an empty finding, so the result of cut can be passed straight in. The
    // quoted text is limited to 60 characters and its newlines are escaped, which keeps one
    // offender on one line.
    auto offence = [&](const QWidget* w, const QString& text, const QString& what) {
        if (!what.isEmpty())
            out << QStringLiteral("%1: %2 \"%3\": %4")
                       .arg(where, pathOf(w, top),
                            QString(text.left(60)).replace(QLatin1Char('\n'), QLatin1String("\\n")), what);
    };
    // Widgets are tried as label, button, line edit, group box and calendar in that order. Hidden
    // ones are skipped, so a page behind another tab is not examined until the caller brings it to
    // the front; widgets of a separate child window belong to that window's own check.
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != top)
            continue;
        const QRect visible = visiblePart(w, top);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->pixmap() && !label->pixmap()->isNull()) {
                // A picture drawn for the label's size, cut when the label got less.
                const QSize picture = label->pixmap()->size() / label->pixmap()->devicePixelRatio();
                // The pixmap's size was divided by its device pixel ratio to get layout pixels:
                // 200 x 100 at a ratio of 2 takes 100 x 50. A label that scales its contents fits
                // the picture to itself and cannot cut it, so it is exempt from the comparison.
                const QRect room = label->contentsRect();
                if (!label->hasScaledContents()
                    && (picture.width() > room.width() + 1 || picture.height() > room.height() + 1))
                    offence(label, QStringLiteral("(picture)"),
                            QStringLiteral("picture of %1 x %2 px in %3 x %4")
                                .arg(picture.width())
                                .arg(picture.height())
                                .arg(room.width())
                                .arg(room.height()));
                continue;
            }
            // A movie is animated content without text to measure.
            if (label->text().isEmpty() || label->movie())
                continue;
            if (englishTexts().contains(label->text()))
                offence(label, label->text(), QStringLiteral("English text of the toolkit"));
            const QFontMetrics fm = label->fontMetrics();
            QRect room = label->contentsRect();
            // Takes off what QLabel reserves around its text. An indent of zero or less is not
            // deducted; the negative default leaves the amount to the label.
            room.adjust(label->margin(), label->margin(), -label->margin(), -label->margin());
            if (label->indent() > 0)
                room.adjust(label->indent(), 0, -label->indent(), 0);
            const bool rich = isRich(label);
            // Tags are stripped so that the report and the test for emptiness see what is read on
            // screen.
            QString plain = rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
            // A label treats an ampersand as a mnemonic when it has a buddy; without one the
            // character is drawn and must count in the width.
            if (label->buddy())
                plain = withoutMnemonics(plain);
            if (plain.trimmed().isEmpty())
                continue;
            // A wrapped label adapts to its width, so only the height can fall short. The height
            // needed at the present width is set against the smaller of the label's own height and
            // its visible part: 48 px needed with 32 px there exceeds 32 + 2 and is reported.
            if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                if (needed > qMin(label->height(), visible.height()) + 2)
                    offence(label, plain,
                            QStringLiteral("wrapped text needs %1 px high, shows %2")
                                .arg(needed)
                                .arg(qMin(label->height(), visible.height())));
                continue;
            }
            // A plain text takes the width of its longest line and one font height per line, so
            // three lines in a 16 px font need 48 px.
            const QSizeF size =
                rich ? richTextSize(label) : QSizeF(widestLine(fm, plain), linesOf(plain).size() * fm.height());
            // The size is rounded up, or a width of 80.3 px would pass as 80.
            const QRect text =
                placed(label, label->alignment(), QSize(qCeil(size.width()), qCeil(size.height())), room);
            // The text must lie inside both the visible part and the label's inner room. The room
            // is widened by 1 and 3 px before cut applies its own tolerance, so at the room's
            // edges the allowance adds up to 2 px sideways and 6 px vertically.
            offence(label, plain, cut(text, visible & room.adjusted(-1, -3, 1, 3), true));
            continue;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // Tool tips are tested before the check for empty text, because buttons that show just
            // an icon, such as those of Qt's file dialog, carry their wording there and nowhere
            // else.
            if (englishTexts().contains(button->toolTip()))
                offence(button, button->toolTip(), QStringLiteral("English tool tip of the toolkit"));
            const QString text = withoutMnemonics(button->text());
            if (text.trimmed().isEmpty())
                continue;
            // Both forms are looked up: "&Cancel" matches once its ampersand is gone, while
            // "&Undo" stands in the list with its ampersand and matches raw.
            if (englishTexts().contains(text) || englishTexts().contains(button->text()))
                offence(button, text, QStringLiteral("English text of the toolkit"));
            int needed = 0;
            Qt::Alignment alignment = Qt::AlignCenter;
            if (auto* tool = qobject_cast<QToolButton*>(button)) {
                // The button may leave the choice of icon or text to the style, so the style is
                // asked before deciding whether a text is shown at all.
                Qt::ToolButtonStyle style = tool->toolButtonStyle();
                if (style == Qt::ToolButtonFollowStyle)
                    style = Qt::ToolButtonStyle(tool->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, tool));
                // An icon-only button does not draw its text, so nothing can be cut. Without an
                // icon it falls back to drawing the text and stays in the check.
                if (style == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                    continue;
                if (tool->parentWidget() && tool->parentWidget()->inherits("QCalendarWidget"))
                    continue;
                // The size hint already includes icon, frame and menu arrow around the text.
                needed = tool->sizeHint().width();
            } else if (auto* link = qobject_cast<QCommandLinkButton*>(button)) {
                // The title, bold, after the button's left margin (7 px), the icon and a gap of 6 px.
                QFont bold = link->font();
                bold.setBold(true);
                // actualSize counts an icon smaller than the button's icon size at its real width.
                // With a 20 px icon and a title of 150 px the sum is 7 + 20 + 6 + 150 = 183 px.
                // The description below the title is not measured.
                needed = 7 + link->icon().actualSize(link->iconSize()).width() + 6
                         + QFontMetrics(bold).horizontalAdvance(text);
                alignment = Qt::AlignLeft;
            } else if (auto* push = qobject_cast<QPushButton*>(button)) {
                // The style's margins around the text and icon, without its minimum width for a
                // button with text.
                QStyleOptionButton opt;
                opt.initFrom(push);
                // The features matter to the result: the style may add room for a menu arrow, so a
                // button with a menu needs more width than the same text without one.
                opt.features = push->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
                if (push->menu())
                    opt.features |= QStyleOptionButton::HasMenu;
                opt.icon = push->icon();
                opt.iconSize = push->iconSize();
                // The option itself carries no text; the width goes in through the contents size.
                // A text of 60 px with a 16 px icon gives 60 + 16 + 4 = 80 px, to which the style
                // adds its margins.
                QSize contents(widestLine(push->fontMetrics(), text), push->fontMetrics().height());
                if (!push->icon().isNull())
                    contents.rwidth() += push->iconSize().width() + 4;
                needed = push->style()->sizeFromContents(QStyle::CT_PushButton, &opt, contents, push).width();
            } else {
                // Check boxes, radio buttons and other buttons draw from the leading edge, and
                // their size hint includes the indicator.
                needed = button->sizeHint().width();
                alignment = Qt::AlignLeft;
            }
            // A height of 1 is enough because cut is called without its height check.
            const QRect room = placed(button, alignment | Qt::AlignVCenter, QSize(needed, 1), button->rect());
            // Two different causes are told apart: the button itself is too narrow, or it is wide
            // enough but an ancestor hides part of it. The second is looked at when the first does
            // not hold, so a button is not reported twice for its width.
            if (needed > button->width() + 1)
                offence(button, text, QStringLiteral("needs %1 px wide, has %2").arg(needed).arg(button->width()));
            else
                offence(button, text, cut(room, visible, false));
            continue;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // The editor inside a spin box or a combo box is an internal part of that control, and
            // its width follows from the outer widget.
            if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) || qobject_cast<QComboBox*>(edit->parentWidget()))
                continue;
            // In password and similar modes the field draws something other than its text, so the
            // text's width says nothing.
            if (edit->echoMode() != QLineEdit::Normal)
                continue;
            // An empty field shows its placeholder, which the user must be able to read as well.
            const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
            if (text.isEmpty())
                continue;
            // QLineEdit fills this option in a protected method, so it is rebuilt here from public
            // properties. The frame width must be 0 for a frameless edit, or the style would take
            // off a frame that is not drawn.
            QStyleOptionFrame opt;
            opt.initFrom(edit);
            opt.rect = edit->rect();
            opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
            opt.midLineWidth = 0;
            opt.state |= QStyle::State_Sunken;
            QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
            const QMargins margins = edit->textMargins();
            // QLineEdit keeps 2 px free at both ends besides its text margins. Contents 100 px
            // wide without margins leave 96 px: a text of 97 px passes within the tolerance, one
            // of 98 px is reported.
            room.adjust(margins.left() + 2, 0, -margins.right() - 2, 0);
            const int needed = edit->fontMetrics().horizontalAdvance(text);
            if (needed > room.width() + 1)
                offence(edit, text, QStringLiteral("needs %1 px wide, has %2").arg(needed).arg(room.width()));
            else
                offence(
                    edit, text,
                    cut(placed(edit, edit->alignment(), QSize(needed, 1), room), visible.adjusted(-2, 0, 2, 0), false));
            continue;
        }
        if (auto* box = qobject_cast<QGroupBox*>(w)) {
            if (box->title().isEmpty())
                continue;
            // The title lies in the frame's top line, a few pixels in from its ends.
            const int needed = box->fontMetrics().horizontalAdvance(withoutMnemonics(box->title()));
            const QRect room = box->rect().adjusted(4, 0, -4, 0);
            // The horizontal half of the box's alignment is kept and the vertical half replaced,
            // since the title is measured at the top. A box 120 px wide offers 112 px, so a title
            // of 113 px passes and one of 114 px is reported.
            const QRect title =
                placed(box, (box->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop, QSize(needed, 1), room);
            if (needed > room.width() + 1)
                offence(box, box->title(),
                        QStringLiteral("title needs %1 px wide, has %2").arg(needed).arg(room.width()));
            else
                offence(box, box->title(), cut(title, visible, false));
            continue;
        }
        if (auto* calendar = qobject_cast<QCalendarWidget*>(w)) {
            // Month names in the navigation bar, day names in the header.
            const QLocale shown = calendar->locale();
            // The day names are drawn by the calendar's internal table and are not widgets with a
            // text, so the locale they come from is tested in their place.
            if (shown.language() != QLocale::French)
                offence(calendar, shown.name(), QStringLiteral("calendar not in French"));
            // The month's name is the text of a tool button in the navigation bar and can be read
            // directly, whatever the locale claims.
            for (QToolButton* b : calendar->findChildren<QToolButton*>())
                if (isEnglishCalendarText(withoutMnemonics(b->text())))
                    offence(b, b->text(), QStringLiteral("English month"));
        }
    }
    return out;
}

// Empty when the variable is unset, which makes checkWindow skip the pictures.
QString shotsFolder()
{
    return qEnvironmentVariable("CHROMALYNE_CLIPPING_SHOTS");
}

// Brings the layouts to rest before anything is measured. Laying out one level may resize children
// and post new layout requests for them, so the pass is repeated; three rounds are a fixed bound,
// where waiting for an idle queue could go on endlessly with an animation running. Measuring
// without this would read sizes from before the resize.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// The window as it opens, then at the size of the screen (within its own limits) and at its
// minimum size: what is cut at each, and a window larger than the screen.
QStringList checkWindow(QWidget* top, const QString& name, const std::function<void()>& prepare = {})
{
    QStringList out;
    // A modal dialog arrives here already shown, and several tests pass the same window again for
    // another page.
    if (!top->isVisible())
        top->show();
    settle();
    // Runs on a window that is shown and laid out, as when a user clicks in it. What it changes
    // needs another settling before the sizes are read.
    if (prepare)
        prepare();
    settle();
    // Kept for the end, where the window gets this size back.
    const QSize opened = top->size();
    const QRect placed = top->frameGeometry();
    // The position counts too: a window 1100 px wide that opens at x = 300 ends at 1399, past the
    // last column 1365, though its size alone would fit.
    if (!QRect(QPoint(0, 0), kScreen).contains(placed))
        out << QStringLiteral("%1: opens at %2, %3 (%4 x %5), past the edges of a %6 x %7 screen")
                   .arg(name)
                   .arg(placed.x())
                   .arg(placed.y())
                   .arg(placed.width())
                   .arg(placed.height())
                   .arg(kScreen.width())
                   .arg(kScreen.height());
    else if (opened.width() > kScreen.width() || opened.height() > kScreen.height())
        out << QStringLiteral("%1: opens at %2 x %3, larger than a %4 x %5 screen")
                   .arg(name)
                   .arg(opened.width())
                   .arg(opened.height())
                   .arg(kScreen.width())
                   .arg(kScreen.height());
    // The size 1 x 1 is a request no usable window grants: Qt raises it to the window's minimum,
    // which is how the minimum is found without asking for it.
    QList<QSize> sizes{opened, kScreen, QSize(1, 1)};
    for (const QSize& asked : sizes) {
        top->resize(asked);
        settle();
        // Read back after settling, because the window's limits may have altered the size asked
        // for. The messages and picture names carry the real size.
        const QSize size = top->size();
        if (asked == QSize(1, 1) && (size.width() > kScreen.width() || size.height() > kScreen.height()))
            out << QStringLiteral("%1: its minimum size %2 x %3 is larger than a %4 x %5 screen")
                       .arg(name)
                       .arg(size.width())
                       .arg(size.height())
                       .arg(kScreen.width())
                       .arg(kScreen.height());
        const QString where = QStringLiteral("%1 at %2 x %3").arg(name).arg(size.width()).arg(size.height());
        // The title bar: the window's icon and three buttons beside the title, about 120 px.
        const int title = QFontMetrics(QApplication::font()).horizontalAdvance(top->windowTitle()) + 120;
        // A title of 200 px needs 320 px with the icon and buttons, so it is reported for a window
        // 300 px wide.
        if (!top->windowTitle().isEmpty() && title > size.width())
            out << QStringLiteral("%1: title \"%2\" needs %3 px wide").arg(where, top->windowTitle()).arg(title);
        out += clippedTexts(top, where);
        out += overlaps(top, where);
        if (!shotsFolder().isEmpty()) {
            // The picture is taken after the checks at the same size, so its name and the messages
            // match. The folder is created when it does not exist yet.
            QDir().mkpath(shotsFolder());
            top->grab().save(QStringLiteral("%1/%2-%3x%4.png")
                                 .arg(shotsFolder(), GoldenImage::nameOf(name))
                                 .arg(size.width())
                                 .arg(size.height()));
        }
    }
    // The next check of the same window takes its present size as the one it opened with, so
    // leaving it at the minimum would falsify that check.
    top->resize(opened);
    settle();
    // A window of fixed size ends up at the same size three times and repeats its messages word
    // for word, since they carry the size reached and not the size asked for.
    out.removeDuplicates();
    return out;
}

// The folders the build fills beside the program, copied beside this test in place of the
// fixture's own guides: the case windows show the demonstration guide.
bool installBuiltGuides()
{
    // With CHROMALYNE_BINARY_DIR unset the source path starts at "/bin/", the copy finds no file
    // there and the function returns false, which fails initTestCase.
    const QString app = QCoreApplication::applicationDirPath();
    const QString built = qEnvironmentVariable("CHROMALYNE_BINARY_DIR") + QStringLiteral("/bin/");
    for (const QString& folder : {QStringLiteral("shade_data"), QStringLiteral("shade_data_old")}) {
        // The old folder goes first because QFile::copy refuses to overwrite an existing file.
        QDir(app + QLatin1Char('/') + folder).removeRecursively();
        QDir(app).mkpath(folder);
        const QString from = built + folder + QLatin1Char('/') + DemoShades::fileName();
        if (!QFile::copy(from, app + QLatin1Char('/') + folder + QLatin1Char('/') + DemoShades::fileName()))
            return false;
    }
    return true;
}

} // namespace

// Qt Test runs the private slots in the order of declaration, initTestCase first and
// cleanupTestCase last, and runs caseWindow once for each row of caseWindow_data. The tests share
// one world and its main window, so a test that changes a page or leaves a window open changes
// what later ones find. When initTestCase fails, none of the others run.
class TestClipping : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void mainWindowPages();
    void caseWindow_data();
    void caseWindow();
    void caseWindowAtItsMinimumSize();
    void caseDialogs();
    void sendingDialog();
    void settingsTabs();
    void firstStart();
    void comparator();
    void labWindows();
    void devicePickerAndMemory();
    void smallDialogs();

private:
    // Returns the id of the new row; the caller takes 0 as failure.
    uint insertDemo(int index, const QString& surname, const QString& firstName);
    // The caller owns the window returned, and gets a null pointer when the record cannot be
    // opened.
    fiche* openCase(uint idFiche);
    // Runs `flow`, which opens a modal dialog of class `className`; returns what is cut in it.
    QStringList checkModal(const QString& className, const QString& name, const std::function<void()>& flow,
                           const std::function<void(QWidget*)>& prepare = {});

    std::unique_ptr<CaseWorld> world;
    // Installing a translator does not hand it over to the application, and a destroyed one takes
    // its texts with it. As members they last through all the tests.
    QTranslator appTranslator, qtTranslator;
    // Ids of the two demo records: the case tests open the first, the comparator takes both.
    QList<uint> records;
};

void TestClipping::initTestCase()
{
    // As the program starts: its style sheet and widget style, and the catalogues a system that
    // does not speak French gets (the interface stays French).
    qApp->setStyleSheet(QString::fromLatin1(Startup::STYLE_SHEET));
    // The application takes ownership of the style created here.
    qApp->setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    Startup::installTranslators(appTranslator, qtTranslator, QLocale(QLocale::English, QLocale::UnitedStates),
                                QCoreApplication::applicationDirPath());
    // Windows fetch their translated texts while they are being built, so the world starts after
    // the translators are installed.
    world = std::make_unique<CaseWorld>();
    QVERIFY2(world->start(), qPrintable(world->why));
    QVERIFY(installBuiltGuides());
    // Two different demo recordings under the same patient name, with a hyphen in both parts to
    // give the labels a long text.
    records << insertDemo(0, QStringLiteral("Bernard-Lefèvre"), QStringLiteral("Louise-Marie"))
            << insertDemo(1, QStringLiteral("Bernard-Lefèvre"), QStringLiteral("Louise-Marie"));
    QVERIFY(records[0] && records[1]);
}

void TestClipping::cleanupTestCase()
{
    // Taken down here, while the application still runs, and not left to the destructor of the
    // test object.
    world.reset();
}

uint TestClipping::insertDemo(int index, const QString& surname, const QString& firstName)
{
    const SimRecord r = SimRecord::demo(index);
    FicheSeed seed;
    seed.nom = surname;
    seed.prenom = firstName;
    seed.idUser = world->userId;
    seed.idCloudUser1 = CaseWorld::USER_CLOUD_ID;
    // A fixed moment in UTC keeps the record independent of the day and time zone of the run.
    seed.date_creation = QDateTime(QDate(2026, 12, 9), QTime(9, 5), Qt::UTC);
    // The seed supplies the ordinary columns; the inserts that follow add the measured data and
    // replace a value already there under the same key.
    QVariantMap row = seed.localRow();
    // qCompress puts the uncompressed length in front of the zlib data, so these columns have to
    // be read with qUncompress or something that knows this header. Level 9 is the strongest
    // compression.
    row.insert(QStringLiteral("carte_dent"), qCompress(r.interleavedBands(), 9));
    row.insert(QStringLiteral("photo_dent"), qCompress(r.unpackedPlane(0), 9));
    // Two blocks in one column, alpha first; the order has to stay, since nothing stored between
    // them marks the border.
    row.insert(QStringLiteral("matrice_calibration"), r.alpha + r.calibration);
    row.insert(QStringLiteral("typeContour"), QByteArray());
    row.insert(QStringLiteral("isIntensityLambdas"), 1);
    return world->fx->insertLocal(QStringLiteral("fiche"), row);
}

fiche* TestClipping::openCase(uint idFiche)
{
    // Walks by hand through the steps of opening a case: connect to the record, show the window
    // with its loading display, construct the data in a worker thread, then build the widgets.
    Hueward* h = world->window;
    auto* w = new fiche(h->sqlTools, h->user, h->company, nullptr, h->printService);
    // This connect takes a record id and is the window's own method, not the signal connection of
    // QObject. On failure nothing has been shown yet, so the window can be deleted at once.
    if (!w->connect(idFiche)) {
        delete w;
        return nullptr;
    }
    w->loadingStartFiche(true);
    w->show();
    // The worker holds a bare pointer to the window. That is sound because the loop below does not
    // leave this function until the job has finished.
    QFuture<void> job = QtConcurrent::run([w]() { w->constructData(); });
    while (!job.isFinished()) {
        // The progress moves from this thread, since widgets may be touched in the GUI thread
        // alone. The 10 ms pause keeps the loop from taking a whole core.
        w->loadingIncFiche(1);
        QThread::msleep(10);
    }
    // Has to wait for the worker's end: building the widgets earlier would read data still being
    // constructed.
    w->buildFiche();
    w->loadingStopFiche(true);
    w->resizeImages();
    w->isOpened = true;
    return w;
}

// The handler is set up before the flow starts, because the flow sits in the dialog's own event
// loop and returns after the dialog has closed. The check therefore runs inside that loop, with
// the dialog open. Locals may be captured by reference since the flow ends before this function
// does.
QStringList TestClipping::checkModal(const QString& className, const QString& name, const std::function<void()>& flow,
                                     const std::function<void(QWidget*)>& prepare)
{
    QStringList out;
    bool seen = false;
    ModalCloser closer;
    closer.handleNext([&](QWidget* box) {
        // inherits also accepts subclasses, so "QDialog" lets a message box through, while
        // "Contacts" asks for that class or one derived from it. Returning false tells the closer
        // that this box was not the one expected.
        if (!box->inherits(qPrintable(className)))
            return false;
        seen = true;
        // The caller's preparation takes the dialog as argument, which checkWindow does not pass
        // on, so it is bound here. An empty function is handed over as empty and then not called.
        out = checkWindow(box, name, prepare ? std::function<void()>([&] { prepare(box); }) : std::function<void()>());
        // reject ends the dialog as Cancel would, so the flow goes on along its cancelled path. A
        // window that is no QDialog has no result and is closed.
        if (auto* dialog = qobject_cast<QDialog*>(box))
            dialog->reject();
        else
            box->close();
        return true;
    });
    flow();
    // Without this line a flow that opens nothing would give an empty list and pass as if its
    // dialog were whole. The class seen last helps to tell whether another window came up in its
    // place.
    if (!seen)
        out << QStringLiteral("%1: never opened (%2)").arg(name, closer.last().className);
    return out;
}

void TestClipping::mainWindowPages()
{
    Hueward* h = world->window;
    QStringList out = checkWindow(h, QStringLiteral("main window, user page"));
    // The check above needs the user page, so the switch to the main page comes after it and the
    // later checks build on it.
    h->ShowPrincipalWidget();
    out += checkWindow(h, QStringLiteral("main window, cases in progress"),
                       [h] { h->ui->fichewidget->setCurrentIndex(0); });
    out += checkWindow(h, QStringLiteral("main window, archives"), [h] { h->ui->fichewidget->setCurrentIndex(1); });
    h->ui->fichewidget->setCurrentIndex(0);
    // The lists of the cloud's notices and changelogs.
    QVERIFY(world->fx->insertCloud("notification",
                                   {{"type", "info"},
                                    {"creationDate", QDateTime::currentDateTimeUtc()},
                                    {"message", "Maintenance du Cloud Chromalyne le 12 janvier de 8 h à 9 h"},
                                    {"url", "https://news.example.test/a"},
                                    {"lang", "en"}}));
    QVERIFY(world->fx->insertCloud("changelog", {{"version", 1.201},
                                                 {"content", "Comparateur : rapport PDF dont le texte se recherche"},
                                                 {"lang", "en"},
                                                 {"dateCreation", QDateTime::currentDateTimeUtc()}}));
    // The two rows inserted above have to be in the cloud before these calls, so that both dialogs
    // have an entry to show.
    out += checkModal(QStringLiteral("QDialog"), QStringLiteral("notifications"), [h] { h->onShowNotifications(); });
    out += checkModal(QStringLiteral("QDialog"), QStringLiteral("changelogs"), [h] { h->onShowChangelogs(); });
    // A file dialog of the toolkit, in French.
    out +=
        checkModal(QStringLiteral("QFileDialog"), QStringLiteral("record file import"), [h] { h->offshore_import(); });
    // Tested once at the end, so a single run lists the offenders of all the pages and dialogs and
    // does not stop at the first.
    QVERIFY2(out.isEmpty(), qPrintable(out.join(QLatin1Char('\n'))));
}

void TestClipping::caseWindow_data()
{
    // The number in "tool" depends on the tab: on tab 0 it goes from none to measuring, 0 to 3; on
    // tab 1 it is 0 for removable and 1 for fixed. "lch" is read for tool 1 on tab 0 alone.
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("tool");
    QTest::addColumn<bool>("lch");
    QTest::newRow("analysis, no tool") << 0 << 0 << false;
    QTest::newRow("analysis, shade difference Lab") << 0 << 1 << false;
    QTest::newRow("analysis, shade difference Lch") << 0 << 1 << true;
    QTest::newRow("analysis, brightness") << 0 << 2 << false;
    QTest::newRow("analysis, measuring") << 0 << 3 << false;
    QTest::newRow("production, removable") << 1 << 0 << false;
    QTest::newRow("production, fixed") << 1 << 1 << false;
}

// Hovers the shade-difference target over the middle of the tooth, as a user does.
static void measureShade(fiche* w, bool lch)
{
    w->ui->butEcartsTeinte->click();
    (lch ? w->ui->rbToolLch : w->ui->rbToolLab)->setChecked(true);
    // Entries 0 and 2 get the same value, and so do 1 and 3, so the target is a point and not an
    // area. The fields are written directly in place of mouse moves, and they must be set before
    // the calculation that follows reads them.
    w->ecartRectCoords[0] = w->ecartRectCoords[2] = 200;
    w->ecartRectCoords[1] = w->ecartRectCoords[3] = 180;
    w->calculateEcartTeinte();
}

void TestClipping::caseWindow()
{
    QFETCH(int, tab);
    QFETCH(int, tool);
    QFETCH(bool, lch);
    // Every row opens a window of its own, and the pointer deletes it even when a failed check
    // returns early.
    std::unique_ptr<fiche> w(openCase(records[0]));
    QVERIFY(w);
    QMenu* guides = w->ui->tbSelectTeintier->menu();
    // Taking the first action of an empty list would stop the program; this turns a missing guide
    // into a plain test failure.
    QVERIFY(guides && !guides->actions().isEmpty());
    guides->actions().first()->trigger();
    w->ui->but9zones->click();
    // The tab is chosen before the tool, so that the tool's button lies on the page shown when it
    // is clicked.
    w->ui->toolBox->setCurrentIndex(tab);
    if (tab == 0) {
        if (tool == 1)
            measureShade(w.get(), lch);
        else if (tool == 2)
            w->ui->butAnalyseBlWh->click();
        else if (tool == 3)
            w->ui->butMeasuring->click();
    } else {
        (tool == 0 ? w->ui->rbAdjointe : w->ui->rbConjointe)->click();
    }
    const QStringList out = checkWindow(w.get(), QStringLiteral("case window, ") + QTest::currentDataTag());
    QVERIFY2(out.isEmpty(), qPrintable(out.join(QLatin1Char('\n'))));
}

void TestClipping::caseWindowAtItsMinimumSize()
{
    std::unique_ptr<fiche> w(openCase(records[0]));
    QVERIFY(w);
    w->ui->tbSelectTeintier->menu()->actions().first()->trigger();
    w->ui->but9zones->click();
    // The analysis tab, whatever tab the window reopens on, with the shade difference measured.
    w->ui->toolBox->setCurrentIndex(0);
    measureShade(w.get(), false);
    // The window answers with its minimum size, as in checkWindow.
    w->resize(1, 1);
    settle();
    // Pins the minimum exactly: 1175 x 720 leaves 191 px beside and 48 px below on the screen used
    // here. A mismatch returns before the picture comparison, which would make little sense at
    // another size.
    QCOMPARE(w->size(), QSize(1175, 720));
    GOLDEN_COMPARE_WITH(w->grab().toImage(), QStringLiteral("case-window-minimum"), (GoldenImage::Options{24, 400}));
}

void TestClipping::caseDialogs()
{
    std::unique_ptr<fiche> w(openCase(records[0]));
    QVERIFY(w);
    // One case window serves the five dialogs in turn. Each call returns after its dialog was
    // rejected, so the next one starts with nothing open above the window.
    QStringList out = checkModal(QStringLiteral("QDialog"), QStringLiteral("shade difference help"),
                                 [&] { w->on_tbEcartTeinteInfo_clicked(); });
    out += checkModal(QStringLiteral("QDialog"), QStringLiteral("patient dialog"), [&] { w->chanchePatientName(); });
    out += checkModal(QStringLiteral("Contacts"), QStringLiteral("favourite labs"), [&] { w->chooseACollaborateur(); });
    out += checkModal(QStringLiteral("snakeBuilder"), QStringLiteral("contour editor"), [&] { w->buildContour(); });
    out +=
        checkModal(QStringLiteral("viewer_img_ctx"), QStringLiteral("patient photos"), [&] { w->openAppliDataFile(); });
    QVERIFY2(out.isEmpty(), qPrintable(out.join(QLatin1Char('\n'))));
}

void TestClipping::sendingDialog()
{
    SendFicheDialog d;
    // A fixed date, so that the text shown does not change with the day of the run.
    d.ui.mDate->setSelectedDate(QDate(2026, 12, 21));
    QStringList out =
        checkWindow(&d, QStringLiteral("sending dialog, print"), [&] { d.ui.butImprCommande->setChecked(true); });
    // Same dialog, still visible and back at its opening size. The order number is made compulsory
    // before the click, so the cloud page is measured in that state.
    out += checkWindow(&d, QStringLiteral("sending dialog, cloud"), [&] {
        d.setOrderNumberRequired(true);
        d.ui.butCloudCommande->click();
    });
    QVERIFY2(out.isEmpty(), qPrintable(out.join(QLatin1Char('\n'))));
}

void TestClipping::settingsTabs()
{
    Hueward* h = world->window;
    ParametresDialog* d = h->parametres;
    QVERIFY(d);
    d->initialize();
    QStringList out;
    QTabWidget* tabs = d->findChild<QTabWidget*>(QStringLiteral("parametreWidget"));
    QVERIFY(tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        // A user cannot reach a disabled tab, so its contents are not held to the rule.
        if (!tabs->isTabEnabled(i))
            continue;
        // The tab is switched inside the preparation, after the dialog is shown. Hidden pages are
        // skipped by the text check, which is why each tab needs a full round of its own.
        out += checkWindow(d, QStringLiteral("settings, ") + withoutMnemonics(tabs->tabText(i)),
                           [tabs, i] { tabs->setCurrentIndex(i); });
    }
    // The dialog belongs to the main window and is not deleted here; hidden, it does not stay open
    // during the following tests.
    d->hide();
    QVERIFY2(out.isEmpty(), qPrintable(out.join(QLatin1Char('\n'))));
}

void TestClipping::firstStart()
{
    Hueward* h = world->window;
    FirstOpen first(h->sqlTools, h->company, QStringLiteral("1.201"));
    QStringList out;
    QToolBox* pages = first.findChild<QToolBox*>(QStringLiteral("toolBox_2"));
    QVERIFY(pages);
    // A tool box shows one page at a time, so the window is checked once per page.
    for (int i = 0; i < pages->count(); ++i)
        out += checkWindow(&first, QStringLiteral("first start, ") + withoutMnemonics(pages->itemText(i)),
                           [pages, i] { pages->setCurrentIndex(i); });
    // The help texts of its information buttons.
    const char* const help[] = {"on_butInfoDescr_clicked", "on_butInfoWeb_clicked", "on_pushButton_3_clicked"};
    // Adding 3 to the pointer skips "on_" in the message: "on_butInfoWeb_clicked" reads
    // "butInfoWeb_clicked". The slot is called by name and directly, so the call lasts as long as
    // its message box. A name that no longer exists opens nothing and is reported as never opened.
    for (const char* slot : help)
        out += checkModal(QStringLiteral("QMessageBox"), QStringLiteral("first start, help ") + QLatin1String(slot + 3),
                          [&first, slot] { QMetaObject::invokeMethod(&first, slot, Qt::DirectConnection); });
    first.hide();
    FirstOpenNext next(h->company);
    out += checkWindow(&next, QStringLiteral("first start, address"));
    QVERIFY2(out.isEmpty(), qPrintable(out.join(QLatin1Char('\n'))));
}

void TestClipping::comparator()
{
    Hueward* h = world->window;
    auto* d = new ComparatorDialog(h->company, h->sqlTools, records);
    QStringList out = checkWindow(d, QStringLiteral("comparator"));
    const std::pair<const char*, const char*> tools[] = {
        {"qtbSliderTool", "slider"}, {"qtbOneZoneTool", "one zone"}, {"qtbThreeZonesTool", "three zones"}};
    // The tools are clicked one after another in the same window, so each check sees the state the
    // earlier clicks left behind. Capturing tool by reference is fine because checkWindow calls
    // the preparation before it returns.
    for (const auto& tool : tools)
        out += checkWindow(d, QStringLiteral("comparator, ") + tool.second,
                           [d, &tool] { d->findChild<QToolButton*>(QLatin1String(tool.first))->click(); });
    // The check takes place at the question for the patient's name; its rejection is the answer
    // generatePdf gets.
    out += checkModal(QStringLiteral("QInputDialog"), QStringLiteral("comparator, patient name"),
                      [d] { QMetaObject::invokeMethod(d, "generatePdf", Qt::DirectConnection); });
    // Closed before it is deleted, so that its close handling still runs on a complete object.
    d->close();
    delete d;
    QVERIFY2(out.isEmpty(), qPrintable(out.join(QLatin1Char('\n'))));
}

void TestClipping::labWindows()
{
    Hueward* h = world->window;
    market search(h->sqlTools, h->company, h->user, {});
    QStringList out = checkWindow(&search, QStringLiteral("lab search"));
    // Closed before the address dialog opens, which keeps the two windows apart.
    search.close();
    out += checkModal(QStringLiteral("QDialog"), QStringLiteral("company address"),
                      [h] { TovikGUI_Tools::setSocieteAddress(h->company); });
    QVERIFY2(out.isEmpty(), qPrintable(out.join(QLatin1Char('\n'))));
}

void TestClipping::devicePickerAndMemory()
{
    Hueward* h = world->window;
    QStringList out;
    {
        viewer_device picker(h->usbDevice, h->wifiDevice, 0, world->userId, h->company->idCloud, h->company->nom,
                             CaseWorld::USER_CLOUD_ID, false, false);
        out += checkWindow(&picker, QStringLiteral("device picker"));
    }
    // Four user places of which two stay empty, so the dialog is also measured with unused places.
    const QString users[4] = {QStringLiteral("1Dr Martin"), QStringLiteral("2Dr Lefèvre-Dumont"), QString(), QString()};
    devicerecord::ListEntry entries[devicerecord::LIST_SLOTS];
    QVector<int> order;
    // Fills the first five slots and lists them in order; the remaining slots keep their defaults
    // and are not named in it. The fifth entry has kind 1, so both kinds appear in the list.
    for (int i = 0; i < 5; ++i) {
        entries[i].kind = i == 4 ? 1 : 0;
        entries[i].patient = QStringLiteral("Bernard-Lefèvre Louise-Marie");
        entries[i].user = QStringLiteral("1Dr Martin");
        const unsigned char when[5] = {5, 9, 9, 12, 26};
        std::copy(when, when + 5, entries[i].time);
        order << i;
    }
    // The same entries are shown in both modes. choose blocks until its window closes, so it can
    // use the local arrays by reference.
    for (MemoryMode mode : {MemoryMode::Import, MemoryMode::Delete})
        out +=
            checkModal(QStringLiteral("memoryViewer"),
                       mode == MemoryMode::Import ? QStringLiteral("memory, import") : QStringLiteral("memory, delete"),
                       [&] { MemoryChooser::choose(mode, users, entries, order); });
    QVERIFY2(out.isEmpty(), qPrintable(out.join(QLatin1Char('\n'))));
}

void TestClipping::smallDialogs()
{
    // The inner blocks destroy the first dialog before the second is made.
    QStringList out;
    {
        qDialogAddUser d;
        out += checkWindow(&d, QStringLiteral("new user"));
    }
    {
        ShippingDateDialog d;
        out += checkWindow(&d, QStringLiteral("shipping date"));
    }
    QVERIFY2(out.isEmpty(), qPrintable(out.join(QLatin1Char('\n'))));
}

int main(int argc, char** argv)
{
    // The lab windows hold web views: no sandbox nor GPU offscreen, one process.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --single-process");
    qputenv("QT_QUICK_BACKEND", "software");
    // Has to be set before the application object exists; Qt ignores or warns about it afterwards.
    // The environment variables come first for the same reason, as they are read during start-up.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* app = new QApplication(argc, argv);
    // The offscreen screen takes the size of a common laptop's before any window is made: the
    // windows that size themselves by the screen do so as there.
    QScreen* screen = QGuiApplication::primaryScreen();
    // The change is reported the way a platform plugin would do it and waits in a queue; the flush
    // below delivers it before the size is read.
    QWindowSystemInterface::handleScreenGeometryChange(screen, QRect(QPoint(0, 0), kScreen),
                                                       QRect(QPoint(0, 0), kScreen));
    QWindowSystemInterface::flushWindowSystemEvents();
    // All the limits in these tests rest on this size. If the platform does not take it over, the
    // run ends here with 1, since windows that size themselves by the screen would give
    // meaningless results.
    if (screen->size() != kScreen) {
        fprintf(stderr, "the screen keeps its size %dx%d\n", screen->size().width(), screen->size().height());
        return 1;
    }
    int rc = 0;
    {
        // The block ends the test object's life, and with it the translators, while the
        // application still exists.
        TestClipping tc;
        QTEST_SET_MAIN_SOURCE_PATH
        rc = QTest::qExec(&tc, argc, argv);
    }
    Q_UNUSED(app);
    fflush(stdout);
    fflush(stderr);
    // Leaves at once, without destructors of static objects or exit handlers, and the application
    // object is not deleted either. _exit does not write out buffered output, so both streams are
    // flushed just before; otherwise the last test messages could be lost.
    _exit(rc);
}

#include "tst_clipping.moc"
