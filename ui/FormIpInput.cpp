#include "ui/FormIpInput.h"

#include "base/IPv4Text.h"
#include "ui/DialogButtons.h"
#include "ui/FormSelectIPFromHost.h"
#include "ui/MessageTexts.h"
#include "ui/UiText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace {

// The character the edit takes for a typed one, none for a refused one:
// "," becomes "." and "_" becomes "-"; digits, ASCII letters, "-" and "."
// pass.
std::optional<QChar> RemoteIPChar(QChar typed) {
    if (typed == QLatin1Char(','))
        return QLatin1Char('.');
    if (typed == QLatin1Char('_'))
        return QLatin1Char('-');
    // Explicit ranges keep letters outside ASCII out, such as "ä", which a general letter test
    // would let through.
    const char16_t c = typed.unicode();
    const bool passes = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'a' && c <= u'z') || c == u'-' || c == u'.';
    return passes ? std::optional<QChar>(typed) : std::nullopt;
}

// Tells a host name from a mistyped address: "plc-7" counts as a name, "1..2" does not.
bool HasLetterOrDash(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    });
}

} // namespace

TFormIpInput::TFormIpInput(QWidget* owner, TLogID log, TFormSelectIPFromHost& selectIP,
                           THostLookup lookup)
    : QDialog(owner), FLog(log), FSelectIP(selectIP), FLookup(std::move(lookup)),
      FRemoteIP(new QLineEdit(this)), FErrorLabel(new QLabel(this)) {
    setObjectName(QStringLiteral("FormIpInput"));
    setWindowTitle(TUiText::tr("Connect to Remote Device"));
    setModal(true);

    auto* label = new QLabel(TUiText::tr("Device IP:"), this);
    label->setObjectName(QStringLiteral("LabelRemoteIP"));
    label->setBuddy(FRemoteIP);
    FRemoteIP->setObjectName(QStringLiteral("RemoteIP"));
    FRemoteIP->setMinimumWidth(220);
    FRemoteIP->installEventFilter(this);
    FErrorLabel->setObjectName(QStringLiteral("LabelRemoteIPError"));
    FErrorLabel->setTextFormat(Qt::PlainText);
    QPalette errorPalette = FErrorLabel->palette();
    errorPalette.setColor(QPalette::WindowText, Qt::red);
    FErrorLabel->setPalette(errorPalette);

    auto* inputRow = new QHBoxLayout;
    inputRow->addWidget(label);
    inputRow->addWidget(FRemoteIP, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(inputRow);
    layout->addWidget(FErrorLabel);
    // Enter in the edit is the key filter's: no default button.
    QPushButton* okButton = AddOkCancelButtons(*this, *layout);
    connect(okButton, &QPushButton::clicked, this, &TFormIpInput::OkBtnClick);
}

void TFormIpInput::SetIpInput(const QString& text) {
    Log(FLog, "TFormIpInput.SetIpInput " + text.toStdString());
    FRemoteIP->setText(text);
    FPreviousText = text;
}

bool TFormIpInput::CheckRemoteIP(const QString& text) {
    const std::string input = text.toStdString();
    Log(FLog, "TFormIpInput.CheckRemoteIP " + input);
    FDeviceHost.clear();
    FDeviceIP.clear();
    FErrorText.clear();

    bool ok = false;
    if (IsValidIPv4(input)) {
        FDeviceIP = input;
        ok = true;
    } else if (!input.empty() && !HasLetterOrDash(input)) {
        FErrorText = "invalid IP";
    } else if (!input.empty()) {
        ok = LookUpHost(input);
    }
    FErrorLabel->setText(TranslatedMessage(FErrorText));
    return ok;
}

bool TFormIpInput::LookUpHost(const std::string& host) {
    std::string error;
    const std::optional<std::vector<std::string>> ips = FLookup(host, error);
    // A lookup that could not run and one that found nothing are handled alike.
    if (!ips || ips->empty()) {
        // A name that resolves to nothing comes without an error text; the
        // user is told all the same.
        FErrorText = error.empty() ? "Host " + host + " not found" : error;
        FRemoteIP->setFocus();
        LogError(FLog, "TFormIpInput.CheckRemoteIP " + host + " failed: " + FErrorText);
        return false;
    }
    if (ips->size() == 1) {
        FDeviceIP = ips->front();
        FDeviceHost = host;
    } else {
        QStringList choices;
        for (const std::string& ip : *ips)
            choices << QString::fromStdString(ip);
        // Name and addresses are set before exec, as the select dialog is reused and would still
        // show those of an earlier host.
        FSelectIP.SetHostName(QString::fromStdString(host));
        FSelectIP.SetIPs(choices);
        if (FSelectIP.exec() != QDialog::Accepted) {
            FRemoteIP->setFocus();
            LogError(FLog, "TFormIpInput.CheckRemoteIP " + host + " IP not selected");
            FErrorText = "IP not selected";
            return false;
        }
        // FDeviceHost stays empty here, cleared by CheckRemoteIP: the name stands for several
        // addresses, so the chosen IP alone is the result.
        FDeviceIP = FSelectIP.GetSelectedIP().toStdString();
    }
    Log(FLog, "TFormIpInput.CheckRemoteIP " + host + " -> " + FDeviceIP);
    return true;
}

void TFormIpInput::OkBtnClick() {
    if (CheckRemoteIP(FRemoteIP->text()))
        AcceptInput();
}

void TFormIpInput::AcceptInput() {
    FPreviousText = FRemoteIP->text();
    accept();
}

// Escape reaches this after the key filter has turned the text red, so the colour is reset
// together with the text.
void TFormIpInput::reject() {
    FRemoteIP->setText(FPreviousText);
    SetTextColor(Qt::black);
    QDialog::reject();
}

bool TFormIpInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FRemoteIP && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A true result keeps the key from the edit; false lets it take its usual way.
        return RemoteIPKeyPress(key->key(), key->text());
    }
    return QDialog::eventFilter(watched, event);
}

// True when the key is consumed here.
bool TFormIpInput::RemoteIPKeyPress(int key, const QString& text) {
    // Each key press turns the text red, even one refused below. An Enter that passes the check
    // turns it black again.
    SetTextColor(Qt::red);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const QString input = FRemoteIP->text();
        if (!CheckRemoteIP(input)) {
            QApplication::beep();
            LogWarning(FLog, "RemoteIPKeyPress.Enter: ungültigeEingabe=" + input.toStdString());
            // Consumed although the check failed, so the dialog stays open and the reason remains
            // visible in the error label.
            return true;
        }
        SetTextColor(Qt::black);
        Log(FLog, "RemoteIPKeyPress.Enter: FDeviceHost=" + FDeviceHost + " FDeviceIP=" + FDeviceIP);
        // Checked already: the dialog ends as by "Ok", without a second lookup.
        AcceptInput();
        return true;
    }
    // Backspace, Escape (the dialog's Cancel), keys without a character and
    // shortcuts with control characters go their usual way.
    if (text.isEmpty() || text.front().unicode() < 0x20 || text.front().unicode() == 0x7F)
        return false;
    // The characters are filtered one by one: "a,_$" is inserted as "a.-", with one beep for the
    // "$".
    QString accepted;
    for (const QChar typed : text) {
        if (const std::optional<QChar> c = RemoteIPChar(typed)) {
            accepted += *c;
        } else {
            QApplication::beep();
            LogWarning(FLog,
                       "RemoteIPKeyPress: ungültiges Zeichen=" + QString(typed).toStdString());
        }
    }
    // The edit does not get the key itself, so the text is put in here, at the cursor and in place
    // of a selection.
    FRemoteIP->insert(accepted);
    return true;
}

void TFormIpInput::SetTextColor(Qt::GlobalColor color) {
    // Starts from the edit's current palette, so the other colour roles keep their values.
    QPalette palette = FRemoteIP->palette();
    palette.setColor(QPalette::Text, color);
    FRemoteIP->setPalette(palette);
}
