#include "ui/FormSelectIPFromHost.h"
#include "ui/UiText.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

TFormSelectIPFromHost::TFormSelectIPFromHost(QWidget* owner)
    : QDialog(owner), FLabel(new QLabel(this)), FIPs(new QButtonGroup(this)), FIPsLayout(nullptr),
      FOkButton(new QPushButton(TUiText::tr("Ok"), this)) {
    setObjectName(QStringLiteral("FormSelectIPFromHost"));
    setWindowTitle(TUiText::tr("Select IP"));
    setModal(true);
    setFixedSize(335, 211);

    FLabel->setObjectName(QStringLiteral("LabelHost"));
    FLabel->setTextFormat(Qt::PlainText);
    FLabel->setWordWrap(true);

    // The addresses scroll inside the group when there are more than fit.
    auto* group = new QGroupBox(TUiText::tr("IPs"), this);
    group->setObjectName(QStringLiteral("rgIPs"));
    auto* list = new QWidget;
    FIPsLayout = new QVBoxLayout(list);
    FIPsLayout->setContentsMargins(4, 2, 4, 2);
    FIPsLayout->addStretch();
    auto* scroll = new QScrollArea(group);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(4, 4, 4, 4);
    groupLayout->addWidget(scroll);
    FIPs->setExclusive(true);
    connect(FIPs, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool checked) {
        if (checked)
            rgIPsClick();
    });

    FOkButton->setObjectName(QStringLiteral("OkBtn"));
    FOkButton->setDefault(true);
    FOkButton->setEnabled(false);
    connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancelButton = new QPushButton(TUiText::tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("CancelBtn"));
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelBottom"));
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addStretch();
    panelLayout->addWidget(FOkButton);
    panelLayout->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FLabel);
    layout->addWidget(group, 1);
    layout->addWidget(panel);
}

void TFormSelectIPFromHost::SetHostName(const QString& host) {
    FLabel->setText(
        TUiText::tr("%1 is not a unique host name. Please select IP address.").arg(host));
}

void TFormSelectIPFromHost::SetIPs(const QStringList& ips) {
    // buttons() returns a list of its own, so removing buttons from the group does not disturb the
    // loop.
    for (QAbstractButton* button : FIPs->buttons()) {
        FIPs->removeButton(button);
        delete button;
    }
    for (const QString& ip : ips) {
        auto* button = new QRadioButton(ip);
        // Kept apart from the caption, to which some desktops add shortcut marks.
        button->setProperty("ip", ip);
        FIPs->addButton(button);
        // Inserts in front of the stretch, which keeps the given order: with two buttons present
        // count() is 3, so the third goes to index 2. The layout also gives the button its parent.
        FIPsLayout->insertWidget(FIPsLayout->count() - 1, button);
    }
    // The old selection went with the old buttons, so Ok waits for a new choice.
    FOkButton->setEnabled(false);
}

QString TFormSelectIPFromHost::GetSelectedIP() const {
    // Null while nothing is chosen, which gives an empty string.
    const QAbstractButton* chosen = FIPs->checkedButton();
    return chosen != nullptr ? chosen->property("ip").toString() : QString();
}

void TFormSelectIPFromHost::rgIPsClick() {
    FOkButton->setEnabled(true);
}
