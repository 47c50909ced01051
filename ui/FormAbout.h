#pragma once
// The About box: the application title, its version, where the settings,
// logs and history are kept, and an "Ok" button.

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
    // Folder label: the settings file, the log folder and the history
    // database in use.
    void SetFolders(const QString& settingsFile, const QString& logFolder,
                    const QString& historyFile);

private:
    QLabel* FTitleLabel;
    QLabel* FVersionLabel;
    QLabel* FFoldersLabel;
};
