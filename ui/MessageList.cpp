/*
 * Keeps each message as a list item with its kind beside the text and draws it by that kind.
 * Append stores the kind under a data role of its own, and the delegate installed by the
 * constructor reads it back through MessageKindOf when it paints.
 */
#include "ui/MessageList.h"

#include <QFontMetrics>
#include <QPainter>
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

TMessageKind MessageKindOf(const QModelIndex& index) {
    return static_cast<TMessageKind>(index.data(MessageKindRole).toInt());
}

void TMessageListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const TMessageKind kind = MessageKindOf(index);
    const bool selected = option.state & QStyle::State_Selected;

    QColor textColour = option.palette.color(QPalette::Text);
    if (kind == mkErrorBox || kind == mkError) {
        textColour = Qt::red;
    } else if (kind == mkWarning) {
        textColour = Qt::blue;
    }
    QFont font = option.font;
    font.setBold(IsBold(kind));

    // The view draws other items with the same painter, so font and pen must be put back.
    painter->save();
    painter->fillRect(option.rect,
                      selected ? option.palette.color(QPalette::Highlight) : QColor(Qt::white));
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
