/*
 * Sends characters straight to a widget as key events, without the window system.
 */
#include "KeyTyping.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

void TypeKeys(QWidget* widget, const QString& keys) {
    for (const QChar c : keys) {
        // Qt numbers letter keys by their upper-case code: 'a' gives 0x41, Qt::Key_A. The event's
        // text keeps the typed case.
        int key = c.toUpper().unicode();
        if (c == QLatin1Char('\b'))
            key = Qt::Key_Backspace;
        else if (c == QLatin1Char('\r'))
            key = Qt::Key_Return;
        else if (c == QLatin1Char('\x1b'))
            key = Qt::Key_Escape;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}
