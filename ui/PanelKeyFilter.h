#pragma once
// The key filters of the configuration panel's edits: a typed character the
// edit's filter refuses is dropped with a beep, an accepted one marks the edit
// changed, Escape shows the device's value again, and a paste (Ctrl+V or the
// context menu) inserts only what the filter lets in. Every key that types no
// character (Tab, Enter, Delete, Ctrl+A ...) works as in any edit. Dropping
// text on a filtered edit is switched off.

#include "firmware/InputFilter.h"

#include <QObject>
#include <functional>
#include <map>

class QContextMenuEvent;
class QKeyEvent;
class QLineEdit;

class TPanelKeyFilter : public QObject {
    Q_OBJECT
public:
    // `escape` restores the device's value of an edit and its colour.
    TPanelKeyFilter(QObject* parent, std::function<void(QLineEdit*)> escape);

    void Attach(QLineEdit* edit, EInputFilter filter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the key was handled here and goes no further.
    bool KeyPress(QLineEdit* edit, EInputFilter filter, const QKeyEvent& key);
    void Paste(QLineEdit* edit, EInputFilter filter);
    void ContextMenu(QLineEdit* edit, EInputFilter filter, const QContextMenuEvent& event);

    std::function<void(QLineEdit*)> FEscape;
    std::map<const QObject*, EInputFilter> FFilters;
};
