#include "flowlayout.h"

#include <QApplication>
#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    qDeleteAll(itemList);
    itemList.clear();
}

void FlowLayout::addItem(QLayoutItem* item)
{
    itemList.append(item);
}

int FlowLayout::count() const
{
    return itemList.size();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    if (index < 0 || index >= itemList.size())
        return nullptr;
    return itemList.at(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= itemList.size())
        return nullptr;
    QLayoutItem* item = itemList.takeAt(index);
    // The items after it move into its place only when the layout is laid out again; deleting
    // the widget of an item already taken out does not ask for that.
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

int FlowLayout::uniformMargin() const
{
    int left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    return (left == top && top == right && right == bottom) ? left : -1;
}

QSize FlowLayout::minimumSize() const
{
    QSize size; // invalid: (-1, -1)
    for (const QLayoutItem* item : itemList)
        size = size.expandedTo(item->minimumSize());
    const int margin = uniformMargin();
    size += QSize(2 * margin, 2 * margin);
    return size;
}

int FlowLayout::horizontalSpacing() const
{
    if (m_hSpace >= 0)
        return m_hSpace;
    return smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    if (m_vSpace >= 0)
        return m_vSpace;
    return smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::smartSpacing(QStyle::PixelMetric pm) const
{
    QObject* p = parent();
    if (!p)
        return -1;
    if (p->isWidgetType()) {
        auto* pw = static_cast<QWidget*>(p);
        return pw->style()->pixelMetric(pm, nullptr, pw);
    }
    return static_cast<QLayout*>(p)->spacing();
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const
{
    int left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect effective = rect.adjusted(left, top, -right, -bottom);
    int x = effective.x();
    int y = effective.y();
    int lineHeight = 0;

    for (QLayoutItem* item : itemList) {
        const QSize hint = item->sizeHint();
        int spaceX = horizontalSpacing();
        int spaceY = verticalSpacing();
        if (spaceX == -1 || spaceY == -1) {
            // Items without a widget (spacers) fall back to the parent's or the application's style.
            const QWidget* w = item->widget() ? item->widget() : parentWidget();
            const QStyle* style = w ? w->style() : QApplication::style();
            if (spaceX == -1)
                spaceX = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton,
                                              Qt::Horizontal);
            if (spaceY == -1)
                spaceY = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton,
                                              Qt::Vertical);
        }

        int nextX = x + hint.width() + spaceX;
        if (lineHeight > 0 && x + hint.width() > effective.right()) {
            x = effective.x();
            y = y + lineHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + bottom;
}
