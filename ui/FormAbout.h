#pragma once
// The About box: the application title, its version, where the settings and
// logs are kept, and an "Ok" button.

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
    // Folder label: the settings file and the log folder in use.
    void SetFolders(const QString& settingsFile, const QString& logFolder);

private:
    QLabel* FTitleLabel;
    QLabel* FVersionLabel;
    QLabel* FFoldersLabel;
};
