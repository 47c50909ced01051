#pragma once
// Typing into a widget as a user would, one key press and release per
// character: "\b" is Backspace, "\r" Enter, "\x1b" Escape.

#include <QString>

class QWidget;

void TypeKeys(QWidget* widget, const QString& keys);
