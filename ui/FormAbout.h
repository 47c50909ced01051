#pragma once
// The About box: the application title, its version and an "Ok" button.

#include <QDialog>

class QLabel;

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* owner);

    // Title label := title; window caption := "About " + title.
    void SetTitle(const QString& title);
    // Version label := "Version " + version.
    void SetVersion(const QString& version);

private:
    QLabel* FTitleLabel;
    QLabel* FVersionLabel;
};
