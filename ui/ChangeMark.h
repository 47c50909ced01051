#pragma once
// The red mark of a configuration control whose value differs from what the
// device holds; the window text colour marks an unchanged value.

class QWidget;

void MarkChanged(QWidget* widget, bool changed);
bool IsMarkedChanged(const QWidget* widget);
