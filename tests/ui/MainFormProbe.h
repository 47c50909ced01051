#pragma once
// What the tests of the main window's device list share: a window in a
// temporary folder whose host names resolve only through the test's table,
// the answers to its dialogs, and readers of its controls.

#include "ui/MainForm.h"

#include "firmware/FirmwareClass.h"

#include "MainLogText.h"
#include "QtTestEnvironment.h"
#include "common/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TMainFormProbe {
public:
    static constexpr char SettingsName[] = "Pramix_FirmwareUpload.ini";

    void WriteSettings(const std::string& text) const {
        QFile file(QString::fromStdString(FDir.Path() + "/" + SettingsName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    // The window; host names resolve through `hosts` only, at start-up and
    // when typed. Returns once the remembered hosts are answered.
    void Create(const std::map<std::string, std::string>& hosts = {}) {
        Start(
            [hosts](const std::string& name, std::stop_token) {
                const auto found = hosts.find(name);
                return found != hosts.end() ? found->second : std::string();
            },
            hosts);
        ASSERT_TRUE(ProcessEventsUntil([&] { return FForm->PendingHosts().empty(); }));
    }

    // The window with its remembered hosts resolved by `resolveHost`, as
    // soon as it is made; typed host names resolve through `hosts` only.
    void Start(TMainForm::THostResolver resolveHost,
               std::map<std::string, std::string> hosts = {}) {
        FForm = std::make_unique<TMainForm>(
            QString::fromStdString(FDir.Path() + "/"), QStringList(), std::move(resolveHost),
            [hosts](const std::string& name,
                    std::string& error) -> std::optional<std::vector<std::string>> {
                const auto found = hosts.find(name);
                if (found == hosts.end()) {
                    error = "unknown host";
                    return std::nullopt;
                }
                return std::vector<std::string>{found->second};
            });
    }

    // Runs `action` and answers every box it shows; the texts of the boxes.
    std::vector<std::string> Answering(const std::function<void()>& action) {
        std::vector<std::string> boxes;
        WithModalsAnswered(action, [&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes.push_back(box->text().toStdString());
            }
        });
        return boxes;
    }

    // Runs `action`; the address dialog gets `typed` and "Ok" (or "Cancel"
    // when `typed` is empty); every other box is answered and its text kept.
    std::vector<std::string> Typing(const std::string& typed, const std::function<void()>& action) {
        std::vector<std::string> boxes;
        FAddressAsked = 0;
        WithModalsAnswered(action, [&](QWidget* modal) {
            if (modal->objectName() == QStringLiteral("FormIpInput")) {
                ++FAddressAsked;
                if (!typed.empty()) {
                    modal->findChild<QLineEdit*>(QStringLiteral("RemoteIP"))
                        ->setText(QString::fromStdString(typed));
                    modal->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes.push_back(box->text().toStdString());
            }
        });
        return boxes;
    }

    // Chooses the entry as the user does in the drop-down list.
    std::vector<std::string> Choose(const std::string& entry) {
        QComboBox* list = Control<QComboBox>("PortNameComboBox");
        const int index = list->findText(QString::fromStdString(entry));
        EXPECT_GE(index, 0) << entry;
        return Answering([&] {
            list->setCurrentIndex(index);
            emit list->activated(index);
        });
    }

    std::vector<std::string> Entries() {
        QComboBox* list = Control<QComboBox>("PortNameComboBox");
        std::vector<std::string> entries;
        for (int i = 0; i < list->count(); ++i) {
            entries.push_back(list->itemText(i).toStdString());
        }
        return entries;
    }

    // The entries after the USB devices, from "Network" on.
    std::vector<std::string> NetworkEntries() {
        QComboBox* list = Control<QComboBox>("PortNameComboBox");
        std::vector<std::string> entries;
        bool network = false;
        for (int i = 0; i < list->count(); ++i) {
            network = network || list->itemText(i) == QStringLiteral("Network");
            if (network) {
                entries.push_back(list->itemText(i).toStdString());
            }
        }
        return entries;
    }

    std::string Selected() {
        return Control<QComboBox>("PortNameComboBox")->currentText().toStdString();
    }

    std::string LabelText(const char* name) { return Control<QLabel>(name)->text().toStdString(); }

    // Runs `look` each time the window has shown a progress event of its
    // session, with the event's kind.
    void AfterEachProgress(std::function<void(TProgressKind kind)> look) {
        TPramixFirmwareClass& session = FForm->Firmware();
        session.FOnProgress = [window = session.FOnProgress, look = std::move(look)](
                                  TPramixFirmwareClass& sender, TProgressKind kind,
                                  std::int32_t value, const std::string& text) {
            window(sender, kind, value, text);
            look(kind);
        };
    }

    std::string Messages() {
        auto* list = Control<QListWidget>("ListBox");
        std::string lines;
        for (int i = 0; i < list->count(); ++i) {
            lines += list->item(i)->text().toStdString() + "\n";
        }
        return lines;
    }

    // The window takes input: the selection is enabled and nothing is modal.
    bool Usable() {
        return Control("gbSelectDevice")->isEnabled() && Control("EnumerateBtn")->isEnabled() &&
               QApplication::activeModalWidget() == nullptr;
    }

    template <class W = QWidget> W* Control(const char* name) {
        W* widget = MainWindowControl<W>(*FForm, name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    std::string EditText(const char* name) {
        return Control<QLineEdit>(name)->text().toStdString();
    }

    bool ShownIn(const char* name) { return !Control(name)->isHidden(); }

    // The main log of the window's run (Debug_Log set); empty without one.
    std::string MainLogText() const { return ::MainLogText(FDir.Path()); }

    TTempDir FDir;
    std::unique_ptr<TMainForm> FForm;
    int FAddressAsked = 0;
};
