#pragma once
// The dialog in which the user picks one address of a host name that
// resolves to several.

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

class TFormSelectIPFromHost : public QDialog {
    Q_OBJECT
public:
    explicit TFormSelectIPFromHost(QWidget* owner);

    // The label names the host as not unique.
    void SetHostName(const QString& host);
    // Replaces the choices by the addresses, in order; none is chosen and
    // "Ok" is disabled until one is.
    void SetIPs(const QStringList& ips);
    // The chosen address, empty when none is chosen.
    QString GetSelectedIP() const;

private:
    void rgIPsClick();

    QLabel* FLabel;
    QButtonGroup* FIPs;
    QVBoxLayout* FIPsLayout;
    QPushButton* FOkButton;
};
