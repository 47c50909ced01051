/*
 * Drives the hardware feature dialog through its widgets, found by object name, and reads back the
 * code that the choice amounts to. A test clicks a radio button and perhaps the clock box, then
 * compares ChosenFeatures with the expected bits; Prepare brings the form back to its default in
 * between. A table covers the four radio buttons with the clock box off and on. The last test runs
 * the dialog modally, with its clicks queued before exec blocks.
 */
#include "ui/FormHardFeature.h"

#include "QtTestEnvironment.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class FormHardFeatureTest : public testing::Test {
protected:
    // Type and object name must both match, otherwise the result is null. The failure is recorded
    // with EXPECT because ASSERT needs a function that returns void.
    template <class W = QWidget> W* Control(const char* name) {
        W* widget = FForm.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    TFormHardFeature FForm{nullptr};
};

struct TChoiceCase {
    const char* Name;
    const char* Radio;
    bool SoftwareClock;
    std::uint16_t Code;
};

class FormHardFeatureChoiceTest : public FormHardFeatureTest,
                                  public testing::WithParamInterface<TChoiceCase> {};

} // namespace

TEST_F(FormHardFeatureTest, ShowsItsTexts) {
    EXPECT_EQ(FForm.windowTitle(), QStringLiteral("Set Device Hardware Feature"));
    const QStringList radios = {QStringLiteral("PLV"), QStringLiteral("DKT"),
                                QStringLiteral("GL60"), QStringLiteral("PLV and DKT")};
    QStringList shown;
    // The whole list is compared, so an additional radio button or another order of creation fails
    // as well. The labels below are only searched, since the form has others, such as
    // LabelVersion.
    for (const QRadioButton* radio : FForm.findChildren<QRadioButton*>())
        shown << radio->text();
    EXPECT_EQ(shown, radios);
    EXPECT_EQ(Control<QCheckBox>("cbSoftwareClock")->text(), QStringLiteral("Software Clock"));
    QStringList labels;
    for (const QLabel* label : FForm.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Please select device hardware:")));
    EXPECT_TRUE(labels.contains(QStringLiteral("WARNING:")));
    EXPECT_TRUE(labels.contains(
        QStringLiteral("If you are not sure, please press Cancel and contact Pramix!")));
    EXPECT_EQ(Control<QPushButton>("OkBtn")->text(), QStringLiteral("Ok"));
    EXPECT_TRUE(Control<QPushButton>("OkBtn")->isDefault());
    EXPECT_EQ(Control<QPushButton>("CancelBtn")->text(), QStringLiteral("Cancel"));
}

TEST_F(FormHardFeatureTest, PrepareShowsTheTextAndResetsTheChoice) {
    Control<QRadioButton>("rbGL60")->click();
    Control<QCheckBox>("cbSoftwareClock")->click();
    // Proves that there is a choice to undo; from the default state the checks after Prepare would
    // show nothing.
    ASSERT_EQ(FForm.ChosenFeatures(), 0x0C);

    const QString text = QStringLiteral(
        "WARNING: Device Feature missing!\r\nDevice Version String: PLV2 V1.17 2024-05-01");
    FForm.Prepare(text);
    EXPECT_EQ(Control<QLabel>("LabelVersion")->text(), text);
    EXPECT_TRUE(Control<QRadioButton>("rbPLV")->isChecked());
    EXPECT_FALSE(Control<QRadioButton>("rbGL60")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>("cbSoftwareClock")->isChecked());
    EXPECT_EQ(FForm.ChosenFeatures(), 0x01);
}

TEST_P(FormHardFeatureChoiceTest, ChoiceGivesItsCode) {
    const TChoiceCase& c = GetParam();
    FForm.Prepare(QStringLiteral("Device Version String: unknown"));
    Control<QRadioButton>(c.Radio)->click();
    // A click toggles the box, so it turns on here only because Prepare has cleared it.
    if (c.SoftwareClock)
        Control<QCheckBox>("cbSoftwareClock")->click();
    EXPECT_EQ(FForm.ChosenFeatures(), c.Code);
}

// The radio buttons give 0x01, 0x02 or 0x08, "PLV and DKT" gives the union 0x03, and the clock
// adds 0x04: GL60 with clock is 0x08 | 0x04 = 0x0C.
INSTANTIATE_TEST_SUITE_P(
    Choices, FormHardFeatureChoiceTest,
    testing::Values(TChoiceCase{"PLV", "rbPLV", false, 0x01},
                    TChoiceCase{"DKT", "rbDKT", false, 0x02},
                    TChoiceCase{"GL60", "rbGL60", false, 0x08},
                    TChoiceCase{"PLVandDKT", "rbPLVandDKT", false, 0x03},
                    TChoiceCase{"PLVWithClock", "rbPLV", true, 0x05},
                    TChoiceCase{"DKTWithClock", "rbDKT", true, 0x06},
                    TChoiceCase{"GL60WithClock", "rbGL60", true, 0x0C},
                    TChoiceCase{"PLVandDKTWithClock", "rbPLVandDKT", true, 0x07}),
    [](const testing::TestParamInfo<TChoiceCase>& info) { return std::string(info.param.Name); });

TEST_F(FormHardFeatureTest, ModalRunEndsWithTheButtonPressed) {
    // Should a press not end the dialog, this ends it after five seconds.
    QTimer::singleShot(5000, &FForm, [this] { FForm.done(-1); });
    // A zero timer fires once an event loop runs, here the one inside exec, so it must be set up
    // before that call.
    QTimer::singleShot(0, &FForm, [this] {
        Control<QRadioButton>("rbDKT")->click();
        Control<QPushButton>("OkBtn")->click();
    });
    EXPECT_EQ(FForm.exec(), QDialog::Accepted);
    EXPECT_EQ(FForm.ChosenFeatures(), 0x02);

    QTimer::singleShot(0, &FForm, [this] { Control<QPushButton>("CancelBtn")->click(); });
    EXPECT_EQ(FForm.exec(), QDialog::Rejected);
}
