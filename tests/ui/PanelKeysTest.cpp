// The keys of every edit in the configuration panel's filtered edits: moving,
// selecting, copying, cutting, undoing and deleting work as in any edit and
// never mark the edit changed; Tab and Shift+Tab move the focus; Enter
// reaches the edit and types nothing.

#include "ui/PanelKeyFilter.h"

#include "QtTestEnvironment.h"
#include "device/CaseName.h"
#include "ui/ChangeMark.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// One key stroke as a widget receives it. The three parts stay together so that a case can list
// several strokes in a row and Press can send each one unchanged.
struct TKey {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    QString Text; // what the platform reports for the key
};

// sendEvent delivers at once and to the given widget, whichever has the focus, so the key has
// taken effect when Press returns. The release goes to the same widget even when the press moved
// the focus away.
void Press(QWidget* widget, const TKey& key) {
    QKeyEvent press(QEvent::KeyPress, key.Key, key.Modifiers, key.Text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key.Key, key.Modifiers, key.Text);
    QApplication::sendEvent(widget, &release);
}

// Delete, Backspace, Enter and the Ctrl keys carry a control character as text although they type
// nothing. They show that a non-empty text alone must not count as typing.
const TKey Delete{Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f")};
const TKey Backspace{Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b")};
const TKey Home{Qt::Key_Home, Qt::NoModifier, {}};
const TKey End{Qt::Key_End, Qt::NoModifier, {}};
const TKey SelectAll{Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01")};
const TKey Copy{Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03")};
const TKey Cut{Qt::Key_X, Qt::ControlModifier, QStringLiteral("\x18")};
const TKey Undo{Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a")};
const TKey Enter{Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")};
// The one key here that types a character the IPv4 edit accepts, and so the one that marks it.
const TKey Digit{Qt::Key_7, Qt::NoModifier, QStringLiteral("7")};

struct TEditKeyCase {
    const char* name;
    std::vector<TKey> keys; // pressed with the cursor at the end of "10.0.0.5"
    std::string text;       // the edit's text afterwards
    int cursor;             // the cursor's place afterwards
    std::string selected;   // the selected text afterwards
    // Because "" means unchanged, a case cannot expect an emptied clipboard.
    std::string clipboard;  // "" leaves the clipboard as the test set it
    bool marked;            // the filter marked the edit changed
};

class PanelKeys : public testing::TestWithParam<TEditKeyCase> {
protected:
    void SetUp() override {
        // Attached before the text is set, so the cases that expect no mark also show that setText
        // leaves the edit unmarked.
        FFilter.Attach(FFirst, EInputFilter::IPv4);
        FFilter.Attach(FSecond, EInputFilter::IPv4);
        auto* column = new QVBoxLayout(&FWindow);
        column->addWidget(FFirst);
        column->addWidget(FSecond);
        FWindow.show();
        // Only an edit in the active window gets the keyboard focus; without this, setFocus below
        // would not make hasFocus true.
        QApplication::setActiveWindow(&FWindow);
        // setText puts the cursor at the end and clears the undo history, so Ctrl+Z can take back
        // only what a case typed.
        FFirst->setText(QStringLiteral("10.0.0.5"));
        FFirst->setFocus();
        // The clipboard belongs to the whole application and would otherwise keep what an earlier
        // case copied or cut.
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }

    // The window owns both edits. It is declared before the filter, so the filter is destroyed
    // first, while its edits still exist.
    QWidget FWindow;
    QLineEdit* FFirst = new QLineEdit(&FWindow);
    QLineEdit* FSecond = new QLineEdit(&FWindow);
    // Counts the filter's callback; none of the listed keys may cause it.
    int FEscapes = 0;
    TPanelKeyFilter FFilter{&FWindow, [this](QLineEdit*) { ++FEscapes; }};
};

TEST_P(PanelKeys, WorkAsInAnyEdit) {
    const TEditKeyCase& c = GetParam();
    int returns = 0;
    QObject::connect(FFirst, &QLineEdit::returnPressed, [&] { ++returns; });
    for (const TKey& key : c.keys)
        Press(FFirst, key);
    EXPECT_EQ(FFirst->text().toStdString(), c.text);
    EXPECT_EQ(FFirst->cursorPosition(), c.cursor);
    EXPECT_EQ(FFirst->selectedText().toStdString(), c.selected);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              c.clipboard.empty() ? "before" : c.clipboard);
    EXPECT_EQ(IsMarkedChanged(FFirst), c.marked);
    // Looks at the last key alone, so a case must put Enter last for its returnPressed to be
    // expected.
    const bool enter = !c.keys.empty() && c.keys.back().Key == Qt::Key_Return;
    EXPECT_EQ(returns, enter ? 1 : 0) << "Enter reaches the edit";
    EXPECT_EQ(FEscapes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PanelKeys,
    testing::Values(
        TEditKeyCase{"HomeMovesToTheStart", {Home}, "10.0.0.5", 0, "", "", false},
        TEditKeyCase{"EndMovesToTheEnd", {Home, End}, "10.0.0.5", 8, "", "", false},
        TEditKeyCase{"DeleteRemovesTheNextCharacter", {Home, Delete}, "0.0.0.5", 0, "", "", false},
        TEditKeyCase{
            "BackspaceRemovesTheCharacterBefore", {Backspace}, "10.0.0.", 7, "", "", false},
        TEditKeyCase{"CtrlASelectsAll", {SelectAll}, "10.0.0.5", 8, "10.0.0.5", "", false},
        TEditKeyCase{
            "CtrlCCopies", {SelectAll, Copy}, "10.0.0.5", 8, "10.0.0.5", "10.0.0.5", false},
        TEditKeyCase{"CtrlXCuts", {SelectAll, Cut}, "", 0, "", "10.0.0.5", false},
        TEditKeyCase{"CtrlZUndoesTheTypedCharacter", {Digit, Undo}, "10.0.0.5", 8, "", "", true},
        TEditKeyCase{"EnterTypesNothing", {Enter}, "10.0.0.5", 8, "", "", false},
        TEditKeyCase{"AnAcceptedCharacterMarksTheEdit", {Digit}, "10.0.0.57", 9, "", "", true}),
    TCaseName());

// Shares the fixture with the cases above but has no parameter, so neither this test nor SetUp may
// call GetParam.
TEST_F(PanelKeys, TabAndShiftTabMoveTheFocus) {
    ASSERT_TRUE(FFirst->hasFocus());
    Press(FFirst, {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")});
    EXPECT_TRUE(FSecond->hasFocus());
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, and not as Key_Tab with Shift.
    Press(FSecond, {Qt::Key_Backtab, Qt::ShiftModifier, {}});
    EXPECT_TRUE(FFirst->hasFocus());
    EXPECT_EQ(FFirst->text().toStdString(), "10.0.0.5");
    EXPECT_FALSE(IsMarkedChanged(FFirst));
}

} // namespace
