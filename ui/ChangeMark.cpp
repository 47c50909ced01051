#include "ui/ChangeMark.h"

#include <QPalette>
#include <QWidget>

namespace {
constexpr QPalette::ColorRole MarkedRoles[] = {QPalette::Text, QPalette::WindowText,
                                               QPalette::ButtonText};
} // namespace

void MarkChanged(QWidget* widget, bool changed) {
    // A palette without colours of its own: the widget takes its parent's.
    QPalette palette;
    if (changed) {
        for (const QPalette::ColorRole role : MarkedRoles) {
            palette.setColor(role, Qt::red);
        }
    }
    widget->setPalette(palette);
}

bool IsMarkedChanged(const QWidget* widget) {
    return widget->palette().color(QPalette::Text) == QColor(Qt::red);
}
