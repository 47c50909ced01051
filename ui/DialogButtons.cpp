/*
 * Creates both buttons as children of the dialog, which then owns them, and appends them as a row
 * to the caller's layout.
 */
#include "ui/DialogButtons.h"
#include "ui/UiText.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

QPushButton* AddOkCancelButtons(QDialog& dialog, QBoxLayout& layout) {
    auto* okButton = new QPushButton(TUiText::tr("Ok"), &dialog);
    okButton->setObjectName(QStringLiteral("OkBtn"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one.
    okButton->setAutoDefault(false);
    auto* cancelButton = new QPushButton(TUiText::tr("Cancel"), &dialog);
    cancelButton->setObjectName(QStringLiteral("CancelBtn"));
    cancelButton->setAutoDefault(false);
    QObject::connect(cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(okButton);
    row->addWidget(cancelButton);
    layout.addLayout(row);
    return okButton;
}
