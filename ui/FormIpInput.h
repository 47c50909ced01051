#pragma once
// The dialog in which the user names a network device by IPv4 address or
// host name. A host name is looked up; when it has several addresses the
// user picks one in the select dialog.

#include "base/LogUnit.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class TFormSelectIPFromHost;

class TFormIpInput : public QDialog {
    Q_OBJECT
public:
    // The addresses of a host name, or none with `error` saying why the
    // lookup could not be run (GetIPFromHost in the program).
    using THostLookup = std::function<std::optional<std::vector<std::string>>(
        const std::string& hostName, std::string& error)>;

    // log: where the dialog writes its entries (the main log); selectIP:
    // the dialog that offers the addresses of a host name with several.
    TFormIpInput(QWidget* owner, TLogID log, TFormSelectIPFromHost& selectIP, THostLookup lookup);

    // The edit shows `text`; Cancel and Escape bring it back.
    void SetIpInput(const QString& text);

    // Results of the last check.
    const std::string& DeviceHost() const { return FDeviceHost; }
    const std::string& DeviceIP() const { return FDeviceIP; }

    // Cancel, Escape and closing the window: the text of SetIpInput or of the
    // last accepted input comes back.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Checks an address or host name; on success DeviceIP holds the address
    // and, for a host name with one address, DeviceHost the name. A failure
    // shows why in the dialog (nothing for an empty text).
    bool CheckRemoteIP(const QString& text);

    bool RemoteIPKeyPress(int key, const QString& text);
    bool LookUpHost(const std::string& host);
    void OkBtnClick();
    // The dialog ends with OK and keeps the checked text for the next Cancel.
    void AcceptInput();
    void SetTextColor(Qt::GlobalColor color);

    TLogID FLog;
    TFormSelectIPFromHost& FSelectIP;
    THostLookup FLookup;
    QLineEdit* FRemoteIP;
    QLabel* FErrorLabel;
    QString FPreviousText;
    std::string FDeviceHost;
    std::string FDeviceIP;
    std::string FErrorText;
};
