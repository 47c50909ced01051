#include "ui/MainForm.h"

#include "base/AppFolders.h"
#include "base/TextHelpers.h"
#include "base/ThreadIdle.h"
#include "base/TickCount.h"
#include "firmware/FirmwareClass.h"
#include "net/BackgroundHostLookup.h"
#include "net/NetworkDevice.h"
#include "ui/AddressText.h"
#include "ui/AppInfo.h"
#include "ui/FormAbout.h"
#include "ui/FormHardFeature.h"
#include "ui/FormHistory.h"
#include "ui/FormLogin.h"
#include "ui/FormSelectIPFromHost.h"
#include "ui/FormSplash.h"
#include "ui/MessageList.h"
#include "ui/MessageTexts.h"
#include "ui/PlainMessages.h"
#include "ui/ResultBanner.h"
#include "ui/UiText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

namespace {

// Designed client size and minimum size of the window.
constexpr QSize DesignSize(680, 966);
constexpr QSize DesignMinimumSize(675, 882);
// Room left on the screen for the window frame, which is unknown until shown.
constexpr QSize FrameAllowance(16, 48);
// Tahoma at 11 pixels in the design; the platform's font at the same size here.
constexpr int DesignFontPixelSize = 11;

// The widget's own enabled flag, regardless of its parent's.
bool OwnEnabled(const QWidget* widget) {
    // isEnabled() is also false when only a parent is disabled. Saving that value would make
    // EnableUI disable the widget itself, and it would stay disabled after its parent came back.
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

std::string Std(const QString& text) {
    return text.toStdString();
}

// Moves the bar to `position` clamped to its range. QProgressBar itself
// ignores a position beyond the maximum, so an operation whose last step
// overshoots would end with the bar short of full.
void SetBarPosition(QProgressBar& bar, std::int64_t position) {
    bar.setValue(
        static_cast<int>(std::clamp<std::int64_t>(position, bar.minimum(), bar.maximum())));
}

} // namespace

TMainForm::TMainForm(const QString& executableDirectory, const QStringList& arguments,
                     THostResolver resolveHost, TFormIpInput::THostLookup lookupHost)
    : FResolveHost(std::move(resolveHost)), FProgressClock(GetTickCount64) {
    FIdleScope = std::make_unique<TThreadIdleScope>([] { QCoreApplication::processEvents(); });
    QFont designFont = QApplication::font();
    designFont.setPixelSize(DesignFontPixelSize);
    setFont(designFont);
    BuildMainFormControls(*this, FUi);
    setAcceptDrops(true);
    connect(menuBar(), &QMenuBar::triggered, this, &TMainForm::MenuClick);
    connect(FUi.ClearMessagesBtn, &QPushButton::clicked, this, &TMainForm::ClearMessages);
    connect(FUi.EnumerateBtn, &QPushButton::clicked, this, &TMainForm::ListDevices);
    connect(FUi.PortNameComboBox, &QComboBox::activated, this,
            &TMainForm::PortNameComboBoxActivated);
    connect(FUi.ReadConfigBtn, &QPushButton::clicked, this, &TMainForm::ReadConfigBtnClick);

    FormCreate(executableDirectory, arguments);
    WireCommands();
    CreateDialogs(std::move(lookupHost));
    PlaceOnScreen();
}

void TMainForm::CreateDialogs(TFormIpInput::THostLookup lookupHost) {
    FAboutBox = new TFormAbout(this);
    // The address choice comes first: the IP-input dialog opens it.
    FSelectIPFromHost = new TFormSelectIPFromHost(this);
    FIpInput = new TFormIpInput(this, FMainLog, *FSelectIPFromHost, std::move(lookupHost));
    FLogin = new TFormLogin(this);
    FHardFeature = new TFormHardFeature(this);
    FSplash = new TFormSplash(this);
    AttachHistory(*this, *qobject_cast<QMenu*>(FUi.MenuAbout->parent()), *FFirmware,
                  WindowHistoryPath(FSettingsDirectory, FLogDirectory), FMainLog,
                  [this](const std::string& text) { AddMessage(text, mkWarning); });
    FFirmware->FOnSplash = [this](const std::string& text) {
        if (text.empty()) {
            FSplash->HideSplash();
        } else {
            FSplash->ShowSplash(text, FMainLog);
        }
    };
}

TMainForm::~TMainForm() {
    // The session frees its network device and its USB device list; the lists
    // and the settings store go with the window; the logs stay open until the
    // log registry closes them at program end.
    Log(FMainLog, "TMainForm.FormDestroy");
    // All this runs while the controls and FSplash still exist. Qt deletes these children only in
    // the base class destructor, after the members are gone, and the session's callbacks reach
    // them through this window.
    StopHostLookups();
    FCurrentDevice.reset();
    FUsbEntries.clear();
    FFirmware.reset();
    Log(FMainLog, "TMainForm.FormDestroy END");
}

void TMainForm::FormCreate(const QString& executableDirectory, const QStringList& arguments) {
    CreateLogs();
    setWindowTitle(AppInfo::WindowCaption(AppInfo::ApplicationTitle()));

    // Beside the executable, or in the user's XDG folders for an installed copy.
    const TAppFolders folders = FindAppFolders(Std(executableDirectory), ProcessEnvironment);
    FSettingsDirectory = QString::fromStdString(folders.Settings);
    FLogDirectory = QString::fromStdString(folders.Logs);
    std::string folderError;
    if (!MakeAppFolder(folders.Logs, folderError)) {
        AddMessage("Log folder " + folders.Logs + " could not be made (" + folderError +
                       "); no log files are written",
                   mkError);
    }

    FUi.ReadConfigBtn->hide();
    FUi.LabelWarningRead->hide();
    FUi.LabelWarningStart->hide();
    FUi.MenuWindows->menuAction()->setVisible(false);
    FUi.gbDeviceInfo->hide();
    FUi.gbChangeConfig->setTitle(TUiText::tr("Configuration:"));
    FUi.ShowConfigBtn->hide();

    const bool refError = AppInfo::HasRefErrorSwitch(arguments);
    FUi.LabelHardSpecial->setVisible(refError);
    FUi.cbHard->setVisible(refError);

    FFirmware = std::make_unique<TPramixFirmwareClass>(FMainLog);
    WireFirmware();

    LoadSettingsFile();
    ReadMenuMarks();
    ReadRecentFiles();
    ReadHosts();
    ReadIPAddresses();

    if (!FUi.FileNameComboBox->currentText().isEmpty()) {
        FFirmwareDirectory = QFileInfo(FUi.FileNameComboBox->currentText()).absolutePath();
    }
    ShowConfigPanelOf(false);
    SetConnectState(false, false);
}

void TMainForm::WireFirmware() {
    FFirmware->FOnMessage = [this](TPramixFirmwareClass&, const std::string& text,
                                   TMessageKind kind) { AddMessage(text, kind); };
    FFirmware->FOnProgress = [this](TPramixFirmwareClass&, TProgressKind kind, std::int32_t value,
                                    const std::string& text) { OnProgress(kind, value, text); };
    // The session runs on through this callback while clicks are handled, which is how a press of
    // Cancel can get in during a long operation.
    FFirmware->FOnProcessEvents = [] { QCoreApplication::processEvents(); };
    FFirmware->FOnConfirm = [this](const std::string& text) { return Confirm(text); };
    FFirmware->FOnInformation = [this](const std::string& text) { Inform(text); };
}

void TMainForm::CreateLogs() {
    // The numbers are only created here; ApplyDebugLog and ApplyDebugStream later give them their
    // files.
    FMainLog = LogCreate();
    FStreamLog = LogCreate();
    FStreamDebugLog = LogCreate();
    for (TLogID id : {FMainLog, FStreamLog, FStreamDebugLog}) {
        LogSetMode(id, TLogMode::logCreateNew, 0);
    }
}

void TMainForm::PlaceOnScreen() {
    const QRect available = screen()->availableGeometry();
    const QSize room = available.size() - FrameAllowance;
    // The minimum is cut to the screen as well, since a larger minimum would override the resize
    // below. On an available area of 1366 by 768 the room is 1350 by 720, so the minimum becomes
    // 675 by 720 and the size 680 by 720.
    setMinimumSize(DesignMinimumSize.boundedTo(room));
    resize(DesignSize.boundedTo(room));
    move(available.center() - rect().center());
}

void TMainForm::LosGehts() {
    Log(FMainLog, "TMainForm.LosGehts");
    // The present position serves as the default, which leaves the window where PlaceOnScreen put
    // it when nothing is stored.
    const QPoint saved(ReadSettingsInteger("Main_Left", x()), ReadSettingsInteger("Main_Top", y()));
    // A position on a screen that is no longer there would hide the window.
    if (QGuiApplication::screenAt(saved) != nullptr) {
        move(saved);
    }
    // A remembered host name takes precedence over a bare address.
    FIpInput->SetIpInput(QString::fromStdString(FCurrentHost.empty() ? FCurrentIP : FCurrentHost));
    // The display is emptied before ListDevices, which connects to an entry and fills it again.
    ClearDeviceLabels();
    ClearConfigPanel();
    Log(FMainLog, "TMainForm.LosGehts -> ListDevices");
    ListDevices();
    Log(FMainLog, "TMainForm.LosGehts END");
}

void TMainForm::AddMessage(const std::string& text, TMessageKind kind) {
    const std::string line = ReplaceLineBreaks(text, ' ');
    const std::string entry = "TMainForm.AddMessage " + line;
    switch (kind) {
    case mkInfo:
    case mkInfoBold:
        Log(FMainLog, entry);
        break;
    case mkErrorBox:
    case mkError:
        LogError(FMainLog, entry);
        break;
    case mkWarning:
        LogWarning(FMainLog, entry);
        break;
    }
    // The log keeps the system's text; the window says what to do.
    const auto* network =
        FFirmware ? dynamic_cast<const TPramix_NetworkDevice*>(FFirmware->Device().get()) : nullptr;
    const std::string address = network != nullptr ? network->IP() : std::string();
    const std::uint16_t port = TPramix_NetworkDevice::RequestPort;
    // Shown in the user's language, logged in English.
    const std::string plain = PlainMessage(WithDottedDeviceAddress(text), address, port);
    FUi.ListBox->Append(ReplaceLineBreaks(TranslatedLines(plain).toStdString(), ' '), kind);
    if (kind == mkErrorBox) {
        // A splash would cover the box.
        if (FSplash != nullptr) {
            FSplash->HideSplash();
        }
        // Plain text: a message that looks like markup (a device text, a file
        // name with "<") is shown as it is, line breaks included.
        QMessageBox box(QMessageBox::Critical, TUiText::tr("Error"), TranslatedLines(plain),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

void TMainForm::OnProgress(TProgressKind kind, std::int32_t value, const std::string& text) {
    switch (kind) {
    case pkMaximum: {
        // A maximum below the position would reset the bar to "no value".
        const int position = FUi.ProgressBar->value();
        FUi.ProgressBar->setMaximum(value);
        SetBarPosition(*FUi.ProgressBar, position);
        QString caption = QStringLiteral("max=") + QString::number(value);
        if (!text.empty()) {
            caption += QLatin1Char(' ') + QString::fromStdString(text);
        }
        FUi.LabelProgressMax->setText(caption);
        break;
    }
    case pkPosition:
        SetBarPosition(*FUi.ProgressBar, value);
        if (value == 0) {
            FUi.LabelProgressMax->clear();
        }
        break;
    case pkAdvance:
        SetBarPosition(*FUi.ProgressBar, std::int64_t{FUi.ProgressBar->value()} + value);
        break;
    }
    FProgressMeter.Event(kind, value, text, FFirmware->BytesTransmitted(), FProgressClock());
    FUi.LabelProgressRate->setText(QString::fromStdString(FProgressMeter.RateText()));
    // A transfer's time left, or a wait's countdown.
    const std::string left = FProgressMeter.TimeLeftText();
    FUi.LabelProgressLeft->setText(
        QString::fromStdString(left.empty() ? FProgressMeter.CountdownText() : left));
    QCoreApplication::processEvents();
}

void TMainForm::DisableUI() {
    Log(FMainLog, "TMainForm.DisableUI");
    FSavedEnabled = {OwnEnabled(FUi.gbSelectDevice), OwnEnabled(FUi.gbChangeConfig),
                     OwnEnabled(FUi.gbFile), OwnEnabled(FUi.StartBtn), OwnEnabled(FUi.CancelBtn)};
    for (QWidget* widget :
         {static_cast<QWidget*>(FUi.gbSelectDevice), static_cast<QWidget*>(FUi.gbChangeConfig),
          static_cast<QWidget*>(FUi.gbFile), static_cast<QWidget*>(FUi.StartBtn)}) {
        widget->setEnabled(false);
    }
    FUi.CancelBtn->setEnabled(true);
    // The banner of the command before would now say something stale.
    FUi.ResultBanner->hide();
}

void TMainForm::EnableUI() {
    FUi.gbSelectDevice->setEnabled(FSavedEnabled[0]);
    FUi.gbChangeConfig->setEnabled(FSavedEnabled[1]);
    FUi.gbFile->setEnabled(FSavedEnabled[2]);
    FUi.StartBtn->setEnabled(FSavedEnabled[3]);
    FUi.CancelBtn->setEnabled(FSavedEnabled[4]);
    FUi.CancelBtn->setText(TUiText::tr("&Cancel"));
}

bool TMainForm::LowLevelLog() const {
    return FUi.MenuLowLevelLog->isChecked();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous() && !FPanelFitted) {
        FPanelFitted = true;
        layout()->activate();
        FitPanelAndMessages(FUi);
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    Log(FMainLog, "TMainForm.FormClose");
    // Hosts still waiting for their answer stay remembered.
    StopHostLookups();
    SaveSettings();
    event->accept();
}

// The menu bar sends one signal for all its actions, so the action itself tells them apart. Qt has
// already toggled a checkable action by then, and the handlers read the new mark.
void TMainForm::MenuClick(QAction* item) {
    if (item == FUi.MenuExit) {
        close();
    } else if (item == FUi.MenuDebugLog) {
        ApplyDebugLog();
    } else if (item == FUi.MenuDebugStream) {
        ApplyDebugStream();
    } else if (item == FUi.MenuLowLevelLog) {
        // The session holds its own copy of the mark, which has to be renewed at every toggle.
        FFirmware->FLowLevelLog = LowLevelLog();
    } else if (item == FUi.MenuAbout) {
        ShowAbout();
    }
    // "Configuration" is hidden and does nothing.
}

void TMainForm::ApplyDebugLog() {
    if (!FUi.MenuDebugLog->isChecked()) {
        LogOpen(FMainLog, "", false);
        return;
    }
    // Folder and file name are joined without a separator here, so FLogDirectory has to end with
    // one.
    LogOpen(FMainLog, Std(FLogDirectory + AppInfo::ApplicationName + QStringLiteral(".txt")),
            false);
    Log(FMainLog, Std(AppInfo::VersionLogEntry(QCoreApplication::applicationFilePath())));
}

void TMainForm::ApplyDebugStream() {
    if (!FUi.MenuDebugStream->isChecked()) {
        LogOpen(FStreamLog, "", false);
        LogOpen(FStreamDebugLog, "", false);
        return;
    }
    const std::string version =
        Std(AppInfo::VersionLogEntry(QCoreApplication::applicationFilePath()));
    // The prefixes "Stream_" and "StreamDbg_" keep these two files apart from the main log, which
    // lies in the same folder under the bare application name.
    LogOpen(FStreamLog,
            Std(FLogDirectory + QStringLiteral("Stream_") + AppInfo::ApplicationName +
                QStringLiteral(".txt")),
            false);
    Log(FStreamLog, version);
    // Column heads for the entries that follow; the debug stream gets only the version line.
    Log(FStreamLog, "Magic    t  c  FPGA  Flags   Chk U S Ptr   Values");
    LogOpen(FStreamDebugLog,
            Std(FLogDirectory + QStringLiteral("StreamDbg_") + AppInfo::ApplicationName +
                QStringLiteral(".txt")),
            false);
    Log(FStreamDebugLog, version);
}

void TMainForm::ShowAbout() {
    FAboutBox->SetTitle(AppInfo::ApplicationTitle());
    FAboutBox->SetVersion(AppInfo::AboutVersionLine());
    FAboutBox->SetFolders(
        SettingsFileName(), FLogDirectory,
        QString::fromStdString(WindowHistoryPath(FSettingsDirectory, FLogDirectory)));
    FAboutBox->exec();
}

void TMainForm::ClearMessages() {
    FUi.ListBox->clear();
    // Lets the emptied list be redrawn before the method returns.
    QCoreApplication::processEvents();
}
