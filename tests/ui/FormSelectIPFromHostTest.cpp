/*
 * Checks the dialog in which the user picks one of several addresses of a host. SetIPs turns a
 * list of addresses into radio buttons, which the tests find and click. Two results must move
 * together: while no button is chosen, Ok is disabled and GetSelectedIP() is empty; a click
 * enables the one and fills the other. The last test runs the dialog modally, with its clicks
 * queued on timers.
 */
#include "ui/FormSelectIPFromHost.h"

#include "QtTestEnvironment.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class FormSelectIPFromHostTest : public testing::Test {
protected:
    QPushButton* Ok() { return FForm.findChild<QPushButton*>(QStringLiteral("OkBtn")); }
    // Searched anew at each call, because SetIPs replaces the buttons and a list taken earlier no
    // longer describes the choices.
    QList<QRadioButton*> Choices() { return FForm.findChildren<QRadioButton*>(); }

    TFormSelectIPFromHost FForm{nullptr};
};

} // namespace

TEST_F(FormSelectIPFromHostTest, ShowsTheHostAndItsTexts) {
    FForm.SetHostName(QStringLiteral("plv-0815"));
    EXPECT_EQ(FForm.windowTitle(), QStringLiteral("Select IP"));
    const auto* label = FForm.findChild<QLabel*>(QStringLiteral("LabelHost"));
    // ASSERT ends the test here, so a missing label is reported and not dereferenced in the next
    // check.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(),
              QStringLiteral("plv-0815 is not a unique host name. Please select IP address."));
    const auto* group = FForm.findChild<QGroupBox*>(QStringLiteral("rgIPs"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QStringLiteral("IPs"));
    ASSERT_NE(Ok(), nullptr);
    EXPECT_EQ(Ok()->text(), QStringLiteral("Ok"));
    EXPECT_TRUE(Ok()->isDefault());
    const auto* cancel = FForm.findChild<QPushButton*>(QStringLiteral("CancelBtn"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
}

TEST_F(FormSelectIPFromHostTest, OkStaysDisabledUntilOneOfThreeAddressesIsChosen) {
    FForm.SetIPs(
        {QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6"), QStringLiteral("10.0.0.7")});
    const QList<QRadioButton*> choices = Choices();
    // The size is asserted before the list is indexed; choices[2] needs three entries.
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0]->text(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(choices[2]->text(), QStringLiteral("10.0.0.7"));
    EXPECT_FALSE(Ok()->isEnabled());
    EXPECT_EQ(FForm.GetSelectedIP(), QString());

    choices[1]->click();
    EXPECT_TRUE(Ok()->isEnabled());
    EXPECT_EQ(FForm.GetSelectedIP(), QStringLiteral("10.0.0.6"));
    choices[2]->click();
    EXPECT_EQ(FForm.GetSelectedIP(), QStringLiteral("10.0.0.7"));
}

TEST_F(FormSelectIPFromHostTest, NewAddressesReplaceTheOldAndDisableOk) {
    FForm.SetIPs({QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")});
    Choices()[0]->click();
    // Ok has to be enabled at this point, or finding it disabled after the second SetIPs would
    // prove nothing.
    ASSERT_TRUE(Ok()->isEnabled());

    FForm.SetIPs(
        {QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.2"), QStringLiteral("192.0.2.3")});
    const QList<QRadioButton*> choices = Choices();
    // Two old and three new buttons would make five. No events are processed in between, so SetIPs
    // itself must have removed the old ones from the form by the time it returns.
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0]->text(), QStringLiteral("192.0.2.1"));
    EXPECT_FALSE(Ok()->isEnabled());
    EXPECT_EQ(FForm.GetSelectedIP(), QString());
}

TEST_F(FormSelectIPFromHostTest, ModalRunEndsWithTheButtonPressed) {
    FForm.SetIPs(
        {QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6"), QStringLiteral("10.0.0.7")});
    // Should a press not end the dialog, this ends it after five seconds.
    QTimer::singleShot(5000, &FForm, [this] { FForm.done(-1); });

    // Runs inside exec(), as the timer cannot fire before that loop starts.
    QTimer::singleShot(0, &FForm, [this] {
        Ok()->click(); // disabled: nothing happens
        Choices()[2]->click();
        Ok()->click();
    });
    EXPECT_EQ(FForm.exec(), QDialog::Accepted);
    // Read after the dialog has closed, so closing must not clear the choice.
    EXPECT_EQ(FForm.GetSelectedIP(), QStringLiteral("10.0.0.7"));

    QTimer::singleShot(
        0, &FForm, [this] { FForm.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click(); });
    EXPECT_EQ(FForm.exec(), QDialog::Rejected);
}
