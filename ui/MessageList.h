#pragma once
// The main window's message list: one line per message, drawn in the colour
// and weight of its kind.

#include "base/MessageKind.h"

#include <QListWidget>
#include <QStyledItemDelegate>
#include <string>

// The list of message lines, drawn by TMessageListDelegate.
class TMessageListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TMessageListBox(QWidget* parent);

    // Appends a line with its kind and selects it, so the list scrolls to it.
    void Append(const std::string& line, TMessageKind kind);

    // The list takes the room that the other controls leave; it asks for no
    // more than its minimum, so that it never makes the window scroll.
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    // A list that showed its newest line goes on showing it when it gets
    // smaller (the result banner above it takes room).
    void resizeEvent(QResizeEvent* event) override;
};

// The text colour of a kind on the palette's base: red for errors, blue for
// warnings, lighter shades of both on a dark base, otherwise the text colour.
QColor MessageTextColour(TMessageKind kind, const QPalette& palette);

// The kind stored with an item of the list.
TMessageKind MessageKindOf(const QModelIndex& index);

// Draws an item: the palette's base colour as background, or the highlight
// colour when selected; the text in MessageTextColour; bold for mkInfoBold,
// mkErrorBox and mkWarning.
class TMessageListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
