#include "ui/FormHardFeature.h"

#include "firmware/HardFeature.h"
#include "ui/DialogButtons.h"
#include "ui/UiText.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFormHardFeature::TFormHardFeature(QWidget* owner)
    : QDialog(owner), FVersionLabel(new QLabel(this)),
      FPLV(new QRadioButton(QStringLiteral("PLV"), this)),
      FDKT(new QRadioButton(QStringLiteral("DKT"), this)),
      FGL60(new QRadioButton(QStringLiteral("GL60"), this)),
      FPLVAndDKT(new QRadioButton(TUiText::tr("PLV and DKT"), this)),
      FSoftwareClock(new QCheckBox(TUiText::tr("Software Clock"), this)) {
    setObjectName(QStringLiteral("FormHardFeature"));
    setWindowTitle(TUiText::tr("Set Device Hardware Feature"));
    setModal(true);

    auto* prompt = new QLabel(TUiText::tr("Please select device hardware:"), this);
    FPLV->setObjectName(QStringLiteral("rbPLV"));
    FDKT->setObjectName(QStringLiteral("rbDKT"));
    FGL60->setObjectName(QStringLiteral("rbGL60"));
    FPLVAndDKT->setObjectName(QStringLiteral("rbPLVandDKT"));
    FSoftwareClock->setObjectName(QStringLiteral("cbSoftwareClock"));

    auto* warning = new QLabel(TUiText::tr("WARNING:"), this);
    warning->setObjectName(QStringLiteral("LabelWarning"));
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    auto* advice = new QLabel(
        TUiText::tr("If you are not sure, please press Cancel and contact Pramix!"), this);
    advice->setObjectName(QStringLiteral("LabelAdvice"));
    FVersionLabel->setObjectName(QStringLiteral("LabelVersion"));
    FVersionLabel->setTextFormat(Qt::PlainText);
    FVersionLabel->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(FPLV);
    layout->addWidget(FDKT);
    layout->addWidget(FGL60);
    layout->addWidget(FPLVAndDKT);
    layout->addWidget(FSoftwareClock);
    layout->addSpacing(8);
    layout->addWidget(warning);
    layout->addWidget(advice);
    layout->addWidget(FVersionLabel);
    QPushButton* okButton = AddOkCancelButtons(*this, *layout);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    Prepare(QString());
}

void TFormHardFeature::Prepare(const QString& versionText) {
    FVersionLabel->setText(versionText);
    // Radio buttons with the same parent exclude each other, so checking this one clears the other
    // three. The check box is outside that rule and is reset by itself.
    FPLV->setChecked(true);
    FSoftwareClock->setChecked(false);
}

std::uint16_t TFormHardFeature::ChosenFeatures() const {
    // PLV is the starting value, so its button needs no test of its own.
    THardFeatureChoice choice = THardFeatureChoice::PLV;
    if (FDKT->isChecked()) {
        choice = THardFeatureChoice::DKT;
    } else if (FGL60->isChecked()) {
        choice = THardFeatureChoice::GL60;
    } else if (FPLVAndDKT->isChecked()) {
        choice = THardFeatureChoice::PLVAndDKT;
    }
    // The clock option is passed apart from the choice because it can go with each of the four.
    return HardFeatureFromChoice(choice, FSoftwareClock->isChecked());
}
