#include "ui/FormLogin.h"

#include "base/StrToInt.h"
#include "ui/DialogButtons.h"
#include "ui/MessageTexts.h"
#include "ui/UiText.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <optional>
#include <string>

namespace {

constexpr int PasswordDigits = 8;

// The input read as hexadecimal into 32 bits, or none with `error` saying
// why. The error never repeats the input.
std::optional<std::uint32_t> PasswordFromInput(const std::string& input, std::string& error) {
    // The field's validator lets empty text pass, so it is caught here with a message of its own.
    if (input.empty()) {
        error = "Password input missing";
        return std::nullopt;
    }
    // Eight digits may exceed the signed range: the bits are the password.
    const std::optional<std::int64_t> value = TryStrToInt64("$" + input);
    if (!value) {
        // One asterisk per character stands in for the input: three characters give "$***".
        error = "\"$" + std::string(input.size(), '*') + "\" is an invalid integer";
        return std::nullopt;
    }
    // "FFFFFFFF" is read as 4294967295, above the signed 32-bit maximum of 2147483647, yet the
    // cast keeps it whole. With at most eight digits no higher bits can be lost.
    return static_cast<std::uint32_t>(*value);
}

} // namespace

TFormLogin::TFormLogin(QWidget* owner) : QDialog(owner), FNumberInput(new QLineEdit(this)) {
    setObjectName(QStringLiteral("FormLogin"));
    setWindowTitle(TUiText::tr("Remote login"));
    setModal(true);

    auto* prompt = new QLabel(TUiText::tr("Please enter password for remote login\n"
                                          "at your Pramix device (8 hex digits):"),
                              this);
    prompt->setObjectName(QStringLiteral("LabelPrompt"));
    prompt->setTextFormat(Qt::PlainText);
    FNumberInput->setObjectName(QStringLiteral("NumberInput"));
    FNumberInput->setMaxLength(PasswordDigits);
    FNumberInput->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), FNumberInput));
    FNumberInput->setEchoMode(QLineEdit::Password);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(FNumberInput);
    QPushButton* okButton = AddOkCancelButtons(*this, *layout);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &TFormLogin::OkBtnClick);
}

void TFormLogin::OkBtnClick() {
    std::string error;
    const std::optional<std::uint32_t> password =
        PasswordFromInput(FNumberInput->text().toStdString(), error);
    if (!password) {
        QMessageBox box(QMessageBox::Critical, TUiText::tr("Error"), TranslatedMessage(error),
                        QMessageBox::Ok, this);
        box.exec();
        FNumberInput->setFocus();
        return;
    }
    FPassword = *password;
    accept();
}
