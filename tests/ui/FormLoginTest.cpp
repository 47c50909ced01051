/*
 * Drives the login dialog through its widgets and checks what it shows, accepts and returns. Keys
 * go in through TypeKeys, so the field's own filtering applies; one test uses setText instead to
 * get past that filter. OkError presses the button and catches the error box, so tests call it
 * first and read the dialog result and Password() afterwards. The last test runs the dialog
 * modally, with its input queued on timers.
 */
#include "ui/FormLogin.h"

#include "KeyTyping.h"
#include "QtTestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class FormLoginTest : public testing::Test {
protected:
    // The tests depend on the object names set in the form: findChild matches type and name, and
    // gives null when either differs.
    QLineEdit* NumberInput() { return FForm.findChild<QLineEdit*>(QStringLiteral("NumberInput")); }
    QPushButton* Button(const char* name) {
        return FForm.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // A QDialog result starts at 0, which equals Rejected, so this is false before the first Ok as
    // well as after a refused one.
    bool Accepted() const { return FForm.result() == QDialog::Accepted; }
    // Presses "Ok" and returns the text of the error box it shows, empty
    // when it shows none.
    QString OkError() {
        QString shown;
        // A modal error box holds up click() until it is closed, so its text is taken in a
        // callback that runs while the box is open.
        WithModalAnswered([this] { Button("OkBtn")->click(); },
                          [&](QWidget* modal) {
                              if (auto* box = qobject_cast<QMessageBox*>(modal))
                                  shown = box->text();
                          });
        return shown;
    }

    TFormLogin FForm{nullptr};
};

// Name ends up in the test name, so it must be unique within the table and free of spaces and
// punctuation.
struct TPasswordCase {
    const char* Name;
    const char* Keys;
    std::uint32_t Password;
};

class FormLoginPasswordTest : public FormLoginTest,
                              public testing::WithParamInterface<TPasswordCase> {};

} // namespace

TEST_F(FormLoginTest, ShowsItsTexts) {
    EXPECT_EQ(FForm.windowTitle(), QStringLiteral("Remote login"));
    EXPECT_EQ(FForm.findChild<QLabel*>(QStringLiteral("LabelPrompt"))->text(),
              QStringLiteral("Please enter password for remote login\n"
                             "at your Pramix device (8 hex digits):"));
    EXPECT_EQ(Button("OkBtn")->text(), QStringLiteral("Ok"));
    EXPECT_TRUE(Button("OkBtn")->isDefault());
    EXPECT_EQ(Button("CancelBtn")->text(), QStringLiteral("Cancel"));
}

TEST_P(FormLoginPasswordTest, InputIsReadAsHexadecimal) {
    TypeKeys(NumberInput(), QString::fromLatin1(GetParam().Keys));
    // OkError has to come before the checks below, because its click is what sets the dialog
    // result.
    EXPECT_EQ(OkError(), QString());
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(FForm.Password(), GetParam().Password);
}

// "12xy-34 G9" loses x, y, the dash, the space and G, which leaves 12349. "1234\b5" drops the 4
// and then takes the 5, giving 1235. Values from 80000000 up exceed the signed 32-bit maximum
// 0x7FFFFFFF, so the conversion has to be unsigned.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FormLoginPasswordTest,
    testing::Values(TPasswordCase{"EightDigits", "1234ABCD", 0x1234ABCD},
                    TPasswordCase{"LowerCase", "deadbeef", 0xDEADBEEF},
                    TPasswordCase{"FewerDigits", "ff", 0xFF},
                    TPasswordCase{"LeadingZeros", "00000001", 0x1},
                    TPasswordCase{"HighBitSet", "80000000", 0x80000000},
                    TPasswordCase{"AllBitsSet", "FFFFFFFF", 0xFFFFFFFF},
                    TPasswordCase{"OtherKeysRefused", "12xy-34 G9", 0x12349},
                    TPasswordCase{"AtMostEightDigits", "123456789", 0x12345678},
                    TPasswordCase{"BackspaceRemoves", "1234\b5", 0x1235}),
    [](const testing::TestParamInfo<TPasswordCase>& info) { return std::string(info.param.Name); });

TEST_F(FormLoginTest, InputIsMaskedOnTheScreen) {
    TypeKeys(NumberInput(), QStringLiteral("1234ABCD"));
    EXPECT_EQ(NumberInput()->text(), QStringLiteral("1234ABCD"));
    EXPECT_FALSE(NumberInput()->displayText().contains(QStringLiteral("1")));
    // One mask character stands for each digit typed, so the length stays readable on the screen.
    EXPECT_EQ(NumberInput()->displayText().size(), 8);
}

TEST_F(FormLoginTest, EmptyInputIsRefusedWithAMessage) {
    EXPECT_EQ(OkError(), QStringLiteral("Password input missing"));
    EXPECT_FALSE(Accepted());

    // The dialog that refused is used again: it must still take input and close with the next Ok.
    TypeKeys(NumberInput(), QStringLiteral("7"));
    EXPECT_EQ(OkError(), QString());
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(FForm.Password(), 7u);
}

TEST_F(FormLoginTest, ConversionErrorDoesNotShowTheInput) {
    // Text that no key could have given.
    NumberInput()->setText(QStringLiteral("12G4"));
    const QString error = OkError();
    // The four asterisks match the four characters of 12G4, so the message gives the length but
    // not the text.
    EXPECT_EQ(error, QStringLiteral("\"$****\" is an invalid integer"));
    EXPECT_FALSE(Accepted());
}

TEST_F(FormLoginTest, ModalRunEndsWithEnterOrCancel) {
    // Should a key not end the dialog, this ends it after five seconds.
    QTimer::singleShot(5000, &FForm, [this] { FForm.done(-1); });
    // Queued before exec(), which blocks; a zero timer fires once the dialog's own event loop
    // runs.
    QTimer::singleShot(0, &FForm, [this] {
        NumberInput()->setFocus();
        // The field passes the final Return on to the dialog, which presses its default button Ok.
        TypeKeys(NumberInput(), QStringLiteral("c0ffee\r"));
    });
    EXPECT_EQ(FForm.exec(), QDialog::Accepted);
    EXPECT_EQ(FForm.Password(), 0xC0FFEEu);

    QTimer::singleShot(0, &FForm, [this] { Button("CancelBtn")->click(); });
    EXPECT_EQ(FForm.exec(), QDialog::Rejected);
}
