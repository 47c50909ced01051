#pragma once
// The dialog that asks for the password of a network device: up to eight
// hexadecimal digits, read as a 32-bit value. The input is masked on the
// screen and the dialog logs nothing of it.

#include <QDialog>
#include <cstdint>

class QLineEdit;

class TFormLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogin(QWidget* owner);

    // The password of the last "Ok".
    std::uint32_t Password() const { return FPassword; }

private:
    void OkBtnClick();

    QLineEdit* FNumberInput;
    std::uint32_t FPassword = 0;
};
