#include "ui/MessageList.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace {

// Roles from Qt::UserRole up are free for the application, so the kind does not collide with the
// item's text.
constexpr int MessageKindRole = Qt::UserRole + 1;
// Height of one line in the font the list was designed for.
constexpr int DesignItemHeight = 13;

bool IsBold(TMessageKind kind) {
    return kind == mkInfoBold || kind == mkErrorBox || kind == mkWarning;
}

} // namespace

TMessageListBox::TMessageListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new TMessageListDelegate(this));
    // Lets the view reuse one size hint for all rows, which requires rows of equal height.
    setUniformItemSizes(true);
}

void TMessageListBox::Append(const std::string& line, TMessageKind kind) {
    // Created with the list as parent, the item is appended to it and owned by it.
    auto* item = new QListWidgetItem(QString::fromStdString(line), this);
    item->setData(MessageKindRole, static_cast<int>(kind));
    setCurrentItem(item);
    scrollToItem(item);
}

void TMessageListBox::resizeEvent(QResizeEvent* event) {
    const QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QListWidget::resizeEvent(event);
    // The scroll range follows the new height once the items are laid out.
    if (atEnd)
        QTimer::singleShot(0, this, [this] { scrollToBottom(); });
}

QColor MessageTextColour(TMessageKind kind, const QPalette& palette) {
    // On a dark base the plain red and blue are too dark to read.
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    if (kind == mkErrorBox || kind == mkError) {
        return dark ? QColor(0xFF, 0x6B, 0x6B) : QColor(Qt::red);
    }
    if (kind == mkWarning) {
        return dark ? QColor(0x7A, 0xA7, 0xFF) : QColor(Qt::blue);
    }
    return palette.color(QPalette::Text);
}

TMessageKind MessageKindOf(const QModelIndex& index) {
    return static_cast<TMessageKind>(index.data(MessageKindRole).toInt());
}

void TMessageListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const TMessageKind kind = MessageKindOf(index);
    const bool selected = option.state & QStyle::State_Selected;

    const QColor textColour = MessageTextColour(kind, option.palette);
    QFont font = option.font;
    font.setBold(IsBold(kind));

    painter->save();
    painter->fillRect(option.rect, selected ? option.palette.color(QPalette::Highlight)
                                            : option.palette.color(QPalette::Base));
    painter->setFont(font);
    painter->setPen(textColour);
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize TMessageListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QFont bold = option.font;
    // Measured in bold for every kind, so the height does not depend on the kind. A font height of
    // 11 gives 13, one of 17 stays 17.
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return {metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()),
            std::max(DesignItemHeight, metrics.height())};
}
