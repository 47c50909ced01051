#pragma once
// The dialog in which the user names the hardware of a device whose
// hardware-feature code is missing.

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLabel;
class QRadioButton;

class TFormHardFeature : public QDialog {
    Q_OBJECT
public:
    explicit TFormHardFeature(QWidget* owner);

    // Shows `versionText` (the warning with the device's version string) and
    // resets the choice to "PLV" without "Software Clock".
    void Prepare(const QString& versionText);
    // The hardware-feature code of the choice.
    std::uint16_t ChosenFeatures() const;

private:
    QLabel* FVersionLabel;
    QRadioButton* FPLV;
    QRadioButton* FDKT;
    QRadioButton* FGL60;
    QRadioButton* FPLVAndDKT;
    QCheckBox* FSoftwareClock;
};
