#pragma once
// What the tests of the window's commands share: a window whose session runs
// on a fast clock with scripted pings, the answers to its questions and
// dialogs, and typing into the configuration panel as a user does.

#include "KeyTyping.h"
#include "MainFormProbe.h"
#include "firmware/ESPUpdateTestKit.h"
#include "firmware/FirmwareClass.h"
#include "firmware/SRecordLines.h"

#include <QCheckBox>
#include <QMessageBox>
#include <cstdio>

// Host names the session looks up after a reset resolve to `Address`.
class TWindowEnvironment : public TWaitEnvironment {
public:
    std::string Address;
    std::optional<std::vector<std::string>> LookupHost(const std::string&,
                                                       std::string& error) override {
        if (Address.empty()) {
            error = "no lookups here";
            return std::nullopt;
        }
        return std::vector<std::string>{Address};
    }
};

// How the user answers during a command.
struct TUserAnswers {
    bool Yes = true;                   // every Yes/No question
    std::string Password = "1234ABCD"; // typed into the login dialog; empty: Cancel
};

class TMainFormCommandProbe : public TMainFormProbe {
public:
    // The window with `settings`, its session on the fast environment, the
    // devices listed and the remembered one selected.
    void StartWindow(const std::string& settings) {
        WriteSettings(settings);
        Create();
        auto environment = std::make_unique<TWindowEnvironment>();
        Env = environment.get();
        Env->LongSleepMs = 20;
        Env->Variables["PRAMIX_ALLOW_PLACEHOLDER_ROUTINE"] = "1";
        // Gone at the first ping after a restart, back at the next one.
        Env->Answer = [](const std::string&, int n) { return n != 1; };
        FForm->Firmware().SetEnvironment(std::move(environment));
        Run([&] { FForm->LosGehts(); });
    }

    // Runs `action`, answering as `Answers` says; the texts of the boxes
    // and questions are kept.
    void Run(const std::function<void()>& action) {
        WithModalsAnswered(action, [&](QWidget* modal) {
            if (modal->objectName() == QStringLiteral("FormLogin")) {
                ++Logins;
                if (!Answers.Password.empty()) {
                    modal->findChild<QLineEdit*>(QStringLiteral("NumberInput"))
                        ->setText(QString::fromStdString(Answers.Password));
                    modal->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                const std::string text = box->text().toStdString();
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                    Questions.push_back(text);
                    (Answers.Yes ? yes : box->button(QMessageBox::No))->click();
                } else {
                    Boxes.push_back(text);
                }
            }
        });
    }

    void Check(const char* box, bool checked = true) {
        Control<QCheckBox>(box)->setChecked(checked);
    }
    void ClickStart() {
        Run([&] { Control<QPushButton>("StartBtn")->click(); });
    }
    // Replaces the text of a panel edit by typing `keys`.
    void Type(const char* edit, const QString& keys) {
        auto* line = Control<QLineEdit>(edit);
        line->selectAll();
        TypeKeys(line, keys);
    }
    // A firmware file of the recent files (settings lines).
    static std::string RecentFile(const std::string& path) {
        return "FileCount=1\nFile_0=" + path + "\n";
    }
    static std::string RememberedIP(const std::string& address) {
        return "IPCount=1\nIP_0=" + address + "\nIP=" + address + "\n";
    }
    bool HasMessage(const std::string& part) { return Messages().find(part) != std::string::npos; }
    void PrintOnFailure(const std::vector<std::string>& requests) {
        std::printf("messages:\n%s", Messages().c_str());
        for (const std::string& box : Boxes)
            std::printf("box: %s\n", box.c_str());
        for (const std::string& r : requests)
            std::printf("request: %s\n", r.substr(0, 60).c_str());
    }

    TWindowEnvironment* Env = nullptr;
    TUserAnswers Answers;
    int Logins = 0;
    std::vector<std::string> Boxes;
    std::vector<std::string> Questions;
};

// An application of `records` 16-byte records from 0x4000 and the bytes they hold.
struct TTestApplication {
    std::string Text;
    std::string Bytes;
};

inline TTestApplication MakeTestApplication(std::size_t records, int seed = 0) {
    TTestApplication app;
    std::vector<std::string> lines{MakeSRecord(0, 0, "41505000")};
    for (std::size_t i = 0; i < records; ++i) {
        const std::string data = TestPattern(16, seed + static_cast<int>(i));
        lines.push_back(
            MakeSRecord(3, 0x4000 + static_cast<std::uint32_t>(i) * 16, HexDigits(data)));
        app.Bytes += data;
    }
    lines.push_back(MakeSRecord(7, 0x4000));
    app.Text = SRecordFileText(lines);
    return app;
}
