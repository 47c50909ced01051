#include "ui/FormAbout.h"
#include "ui/UiText.h"

#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormAbout::TFormAbout(QWidget* owner)
    : QDialog(owner), FTitleLabel(new QLabel(this)), FVersionLabel(new QLabel(this)),
      FFoldersLabel(new QLabel(this)) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(TUiText::tr("About"));
    setModal(true);

    FTitleLabel->setObjectName(QStringLiteral("LabelTitle"));
    QFont titleFont = FTitleLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(QFontInfo(titleFont).pixelSize() * 3 / 2);
    FTitleLabel->setFont(titleFont);
    FTitleLabel->setAlignment(Qt::AlignCenter);
    FVersionLabel->setObjectName(QStringLiteral("LabelVersion"));
    FVersionLabel->setAlignment(Qt::AlignCenter);
    FFoldersLabel->setObjectName(QStringLiteral("LabelFolders"));
    FFoldersLabel->setTextFormat(Qt::PlainText);
    FFoldersLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* okButton = new QPushButton(TUiText::tr("Ok"), this);
    okButton->setObjectName(QStringLiteral("OkBtn"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(FTitleLabel);
    layout->addWidget(FVersionLabel);
    layout->addWidget(FFoldersLabel);
    layout->addWidget(okButton, 0, Qt::AlignHCenter);
}

void TFormAbout::SetTitle(const QString& title) {
    FTitleLabel->setText(title);
    setWindowTitle(TUiText::tr("About %1").arg(title));
}

void TFormAbout::SetVersion(const QString& version) {
    FVersionLabel->setText(TUiText::tr("Version %1").arg(version));
}

void TFormAbout::SetFolders(const QString& settingsFile, const QString& logFolder,
                            const QString& historyFile) {
    FFoldersLabel->setText(TUiText::tr("Settings: %1\nLogs: %2\nHistory: %3")
                               .arg(settingsFile, logFolder, historyFile));
}
