#include "ui/PanelKeyFilter.h"

#include "ui/ChangeMark.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <memory>

namespace {
// The highest code a filter judges; every other character is refused.
constexpr char16_t LastAsciiCode = 0x7F;

// The text of a key that types nothing: control characters and Delete.
bool IsControlKey(char16_t code) {
    return code < 0x20 || code == 0x7F;
}

// The paste item of a line edit's standard menu: named "edit-paste" by newer
// Qt versions, otherwise known by its text, which the edit translates.
QAction* PasteAction(const QMenu& menu) {
    const QString text = QLineEdit::tr("&Paste");
    for (QAction* action : menu.actions()) {
        if (action->objectName() == QStringLiteral("edit-paste") ||
            action->text().section(QLatin1Char('\t'), 0, 0) == text) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

TPanelKeyFilter::TPanelKeyFilter(QObject* parent, std::function<void(QLineEdit*)> escape)
    : QObject(parent), FEscape(std::move(escape)) {}

void TPanelKeyFilter::Attach(QLineEdit* edit, EInputFilter filter) {
    FFilters[edit] = filter;
    edit->setAcceptDrops(false);
    edit->installEventFilter(this);
}

bool TPanelKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const auto found = FFilters.find(watched);
    // An edit being destroyed is no longer a QLineEdit.
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (found == FFilters.end() || edit == nullptr) {
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        return KeyPress(edit, found->second, static_cast<const QKeyEvent&>(*event));
    }
    if (event->type() == QEvent::ContextMenu) {
        ContextMenu(edit, found->second, static_cast<const QContextMenuEvent&>(*event));
        return true;
    }
    return false;
}

bool TPanelKeyFilter::KeyPress(QLineEdit* edit, EInputFilter filter, const QKeyEvent& key) {
    if (key.matches(QKeySequence::Paste)) {
        Paste(edit, filter);
        return true;
    }
    if (key.key() == Qt::Key_Escape) {
        FEscape(edit);
        return true;
    }
    const QString text = key.text();
    // Keys that type no character (Tab, Enter, Delete, Backspace, the arrows,
    // Home, End, Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+Z, Alt and Ctrl shortcuts) do
    // what they do in any edit; a change they make marks the edit through
    // its own change signal, never the key itself.
    if (text.isEmpty() || IsControlKey(text.at(0).unicode()) ||
        (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0) {
        return false;
    }
    const char16_t code = text.at(0).unicode();
    const std::optional<char> accepted = code <= LastAsciiCode
                                             ? FilterTypedCharacter(filter, static_cast<char>(code))
                                             : std::nullopt;
    if (!accepted) {
        QApplication::beep();
        return true;
    }
    MarkChanged(edit, true);
    if (*accepted != static_cast<char>(code)) {
        edit->insert(QString(QChar::fromLatin1(*accepted)));
        return true;
    }
    return false;
}

void TPanelKeyFilter::Paste(QLineEdit* edit, EInputFilter filter) {
    if (edit->isReadOnly()) {
        return;
    }
    const QString clipboard = QApplication::clipboard()->text();
    const std::string filtered = FilterPastedText(filter, clipboard.toStdString());
    if (filtered.size() != static_cast<std::size_t>(clipboard.toUtf8().size())) {
        QApplication::beep();
    }
    if (!filtered.empty()) {
        edit->insert(QString::fromStdString(filtered));
        MarkChanged(edit, true);
    }
}

void TPanelKeyFilter::ContextMenu(QLineEdit* edit, EInputFilter filter,
                                  const QContextMenuEvent& event) {
    const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    // The menu's own paste would insert the clipboard as it is.
    if (QAction* paste = PasteAction(*menu)) {
        disconnect(paste, &QAction::triggered, nullptr, nullptr);
        connect(paste, &QAction::triggered, this, [this, edit, filter] { Paste(edit, filter); });
    }
    menu->exec(event.globalPos());
}
