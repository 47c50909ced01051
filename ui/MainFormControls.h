#pragma once
// The controls of the main window, built in their designed state: every
// control visible and enabled unless stated otherwise. Each control's object
// name is its name in the window's design.

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TMessageListBox;
class TResultBanner;
class QScrollArea;
class QSplitter;

struct TMainFormControls {
    // Device selection
    QGroupBox* gbSelectDevice;
    QComboBox* PortNameComboBox;
    QPushButton* EnumerateBtn;
    QLabel* Label3;
    QLabel* LabelSerialNumber;
    QLabel* Label5;
    QLabel* LabelFirmware;
    QLabel* Label8;
    QLabel* LabelVersionIP;
    QLabel* Label4;
    QLabel* LabelHWString;
    QGroupBox* gbDeviceInfo;
    QLabel* LabelFPGAcode;
    QLabel* LabelMAC;

    // Configuration
    QGroupBox* gbChangeConfig;
    QCheckBox* cbUpdateConfiguration;
    QPushButton* ShowConfigBtn;
    QPushButton* ReadConfigBtn;
    QLabel* LabelWarningRead;
    QFrame* PanelConfig;
    QGroupBox* CFgbIP;
    QLineEdit* CFIpAddressEdit;
    QLineEdit* CFSubnetmaskEdit;
    QLineEdit* CFGatewayEdit;
    QGroupBox* ESPgbIP;
    QLineEdit* HostNameEdit;
    QLabel* LabelNicknameHint;
    QRadioButton* rbDynamicIP;
    QRadioButton* rbStaticIP;
    QLineEdit* ESPIpAddressEdit;
    QLineEdit* ESPSubnetmaskEdit;
    QLineEdit* ESPGatewayEdit;
    QGroupBox* gbCAN;
    QLineEdit* CANRxIDEdit;
    QCheckBox* cbCANRxExtended;
    QLineEdit* CANTxIDEdit;
    QCheckBox* cbCANTxExtended;
    QGroupBox* CFgbNickName;
    QLineEdit* NickNameEdit;
    QGroupBox* ESPgbSerial;
    QLineEdit* BaudRateEdit;
    QGroupBox* ESPgbHard;
    QLabel* LabelHard_31;
    QLineEdit* HardFeature24_31Edit;
    QLabel* LabelHardSpecial;
    QComboBox* cbHard;
    QGroupBox* ESPgbPPI;
    QCheckBox* CbPPIuser;
    QLabel* LabelPPIInterval;
    QComboBox* comboPPIInterval;
    QLineEdit* PPIoffsetEdit;

    // Firmware
    QGroupBox* gbFile;
    QCheckBox* cbUpdateFirmware;
    QCheckBox* cbUpdateBootloader;
    QCheckBox* cbSwitchFactory;
    QComboBox* FileNameComboBox;
    QPushButton* BrowseBtn;
    // What the selected file holds (its tooltip: all of it) and its SHA-256.
    QLabel* LabelFileSummary;
    QLabel* LabelFileSha256;

    // Update and progress
    QGroupBox* gbUpdate;
    QLabel* LabelWarningStart;
    QPushButton* StartBtn;
    QPushButton* CancelBtn;
    QProgressBar* ProgressBar;
    QLabel* LabelProgressMax;
    // Beside the bar while bytes move: bytes per second and time left.
    QLabel* LabelProgressRate;
    QLabel* LabelProgressLeft;

    // The panel's scrolled area above the splitter, the messages below it.
    QSplitter* MainSplitter;
    QScrollArea* PanelScroll;

    // Messages
    QGroupBox* gbMessages;
    TResultBanner* ResultBanner;
    TMessageListBox* ListBox;
    QPushButton* ClearMessagesBtn;

    // Menu
    QAction* MenuExit;
    QMenu* MenuWindows;
    QAction* MenuConfiguration;
    QAction* MenuDebugLog;
    QAction* MenuDebugStream;
    QAction* MenuLowLevelLog;
    QAction* MenuAbout;
};

// Creates the menu and every control of the main window inside `window`:
// the group boxes of the panel from top to bottom in a scrollable area, so
// that all of them stay reachable on a screen smaller than the window's
// designed size, and below it, behind a splitter, the messages, which stay
// in view.
void BuildMainFormControls(QMainWindow& window, TMainFormControls& c);

// Shares the splitter's height out: the panel as much as it needs, the
// messages what is left, but never fewer than their minimum rows.
void FitPanelAndMessages(TMainFormControls& c);
