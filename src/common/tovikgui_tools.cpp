/*
 * Converts tooth numbers by a table lookup, and keeps word-wrapped labels high enough through an
 * event filter that measures the text on resize and font change events.
 */
#include "tovikgui_tools.h"

#include <QEvent>
#include <QLabel>

#include <iterator>

namespace {
// Position (counting from 1) = Universal number.
constexpr int kUniversalOrder[32] = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23,
                                     24, 25, 26, 27, 28, 38, 37, 36, 35, 34, 33,
                                     32, 31, 41, 42, 43, 44, 45, 46, 47, 48};
} // namespace

int TovikGUI_Tools::toothNumberToUSNumber(int fdi)
{
    // The result is the index plus one: 11 stands at index 7 and gives 8, 48 at index 31 gives 32.
    for (int i = 0; i < int(std::size(kUniversalOrder)); ++i) {
        if (kUniversalOrder[i] == fdi)
            return i + 1;
    }
    return 0;
}

namespace {

class WrappedHeight : public QObject
{
public:
    explicit WrappedHeight(QLabel* label) : QObject(label) { label->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
            // Measured from the text, not with heightForWidth(), which never answers less than
            // the minimum height set here before.
            auto* label = static_cast<QLabel*>(watched);
            const int frame =
                label->height() - label->contentsRect().height() + 2 * label->margin();
            const int width = label->contentsRect().width() - 2 * label->margin();
            // Without any width there is nothing to wrap against, so the minimum stays as it was.
            if (width <= 0)
                return false;
            // The huge rectangle height leaves only the width as a limit, so the result is the
            // full height of the wrapped lines.
            const int needed =
                label->fontMetrics()
                    .boundingRect(QRect(0, 0, width, 1 << 20),
                                  int(label->alignment()) | Qt::TextWordWrap, label->text())
                    .height()
                + frame;
            // A new minimum can resize the label and come back here; the comparison ends that
            // loop.
            if (label->minimumHeight() != needed)
                label->setMinimumHeight(needed);
        }
        return false;
    }
};

} // namespace

void TovikGUI_Tools::keepWrappedHeight(QLabel* label)
{
    // Not stored anywhere: the label is the filter's parent and deletes it.
    new WrappedHeight(label);
}
