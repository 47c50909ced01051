#include "ui/MainFormControls.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "firmware/ConfigInput.h"
#include "ui/MessageList.h"
#include "ui/ResultBanner.h"
#include "ui/UiText.h"

namespace {

constexpr int IPv4EditLength = static_cast<int>(PramixIPv4TextMaxLength);
constexpr int NameEditLength = static_cast<int>(PramixNameMaxLength);
// Rows of the message list that stay visible when the window is at its smallest.
constexpr int MinMessageRows = 6;

// Returns the pointer it was given with its own type, so that creating, naming and storing a
// control fit in one expression. It works for actions and menus as well as widgets, since it needs
// nothing but setObjectName.
template <class W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Captions that are not touched again are made without a name and not stored in the struct; their
// parent keeps and deletes them.
QLabel* Label(QWidget* parent, const QString& text, const char* name = nullptr) {
    auto* label = new QLabel(text, parent);
    if (name != nullptr) {
        label->setObjectName(QString::fromLatin1(name));
    }
    return label;
}

// An empty hint means that no tool tip is shown.
QPushButton* Button(QWidget* parent, const char* name, const QString& text,
                    const QString& hint = {}) {
    auto* button = Named(new QPushButton(text, parent), name);
    button->setToolTip(hint);
    return button;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& text,
                    const QString& hint = {}) {
    auto* box = Named(new QCheckBox(text, parent), name);
    box->setToolTip(hint);
    return box;
}

// A maxLength of 0 keeps the limit that QLineEdit has by itself. The start text is set before the
// limit, and setMaxLength cuts a text that is too long, so a start text has to fit its limit:
// "Pramix-PLV2" has 11 characters of the 40 allowed.
QLineEdit* Edit(QWidget* parent, const char* name, const QString& hint, int maxLength = 0,
                const QString& text = {}) {
    auto* edit = Named(new QLineEdit(text, parent), name);
    edit->setToolTip(hint);
    if (maxLength > 0) {
        edit->setMaxLength(maxLength);
    }
    return edit;
}

QComboBox* DropDown(QWidget* parent, const char* name, const QString& hint = {}) {
    auto* combo = Named(new QComboBox(parent), name);
    combo->setToolTip(hint);
    return combo;
}

// The style rule selects the box by its object name, as in "QGroupBox#gbChangeConfig". Without the
// name the rule would also reach group boxes nested inside, such as CFgbIP, and make their titles
// bold. The name given here must therefore be usable as a style sheet identifier.
QGroupBox* Group(QWidget* parent, const char* name, const QString& title, bool boldTitle = false) {
    auto* group = Named(new QGroupBox(title, parent), name);
    if (boldTitle) {
        // Only the title is bold; a style sheet font does not pass to the children.
        group->setStyleSheet(
            QStringLiteral("QGroupBox#%1 { font-weight: bold; }").arg(QString::fromLatin1(name)));
    }
    return group;
}

// Narrow margins and spacing inside the group boxes, so that the window
// keeps its designed size.
template <class L> L* Compact(L* layout) {
    // Six pixels left and right, four at top and bottom. The layout is returned with its own type,
    // so that callers can go on with addRow or addWidget on the result.
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    return layout;
}

// Works on a copy of the font, because font() gives read access only. A font set this way passes
// on to child widgets, unlike the style rule in Group, so it is used on a check box and a label,
// which have no children to change.
void MakeBold(QWidget* widget) {
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

void BuildMenu(QMainWindow& window, TMainFormControls& c) {
    QMenuBar* bar = window.menuBar();

    QMenu* file = bar->addMenu(TUiText::tr("&File"));
    c.MenuExit = Named(file->addAction(TUiText::tr("E&xit")), "MenuExit");
    c.MenuExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

    c.MenuWindows = Named(bar->addMenu(TUiText::tr("&Windows")), "MenuWindows");
    c.MenuConfiguration =
        Named(c.MenuWindows->addAction(TUiText::tr("Configuration")), "MenuConfiguration");

    QMenu* help = bar->addMenu(TUiText::tr("&Help"));
    c.MenuDebugLog = Named(help->addAction(TUiText::tr("&Debug log")), "MenuDebugLog");
    c.MenuDebugStream = Named(help->addAction(TUiText::tr("Debug &Stream")), "MenuDebugStream");
    c.MenuLowLevelLog = Named(help->addAction(TUiText::tr("&LowLevel Log")), "MenuLowLevelLog");
    for (QAction* item : {c.MenuDebugLog, c.MenuDebugStream, c.MenuLowLevelLog}) {
        item->setCheckable(true);
    }
    help->addSeparator();
    c.MenuAbout = Named(help->addAction(TUiText::tr("&About...")), "MenuAbout");
}

void BuildSelectDevice(QWidget* parent, TMainFormControls& c) {
    c.gbSelectDevice =
        Group(parent, "gbSelectDevice",
              TUiText::tr(" Select USB Device, IP address or PLV2 host name: "), true);
    QGroupBox* gb = c.gbSelectDevice;
    c.PortNameComboBox =
        DropDown(gb, "PortNameComboBox", TUiText::tr("List of connected Pramix USB devices"));
    c.EnumerateBtn = Button(gb, "EnumerateBtn", TUiText::tr("&Refresh"),
                            TUiText::tr("Updates list of connected Pramix USB devices"));
    c.Label3 = Label(gb, TUiText::tr("Serial number:"), "Label3");
    c.LabelSerialNumber = Label(gb, {}, "LabelSerialNumber");
    c.Label5 = Label(gb, TUiText::tr("Firmware:"), "Label5");
    c.LabelFirmware = Label(gb, {}, "LabelFirmware");
    c.Label8 = Label(gb, TUiText::tr("IP address:"), "Label8");
    c.LabelVersionIP = Label(gb, {}, "LabelVersionIP");
    c.Label4 = Label(gb, TUiText::tr("Hardware:"), "Label4");
    c.LabelHWString = Label(gb, {}, "LabelHWString");

    c.gbDeviceInfo = Group(gb, "gbDeviceInfo", TUiText::tr(" Information"));
    c.LabelFPGAcode = Label(c.gbDeviceInfo, {}, "LabelFPGAcode");
    c.LabelMAC = Label(c.gbDeviceInfo, {}, "LabelMAC");
    auto* info = Compact(new QFormLayout(c.gbDeviceInfo));
    info->addRow(Label(c.gbDeviceInfo, TUiText::tr("FPGA code:")), c.LabelFPGAcode);
    info->addRow(Label(c.gbDeviceInfo, TUiText::tr("MAC Address:")), c.LabelMAC);

    auto* grid = Compact(new QGridLayout(gb));
    grid->addWidget(c.PortNameComboBox, 0, 0, 1, 4);
    grid->addWidget(c.EnumerateBtn, 0, 4);
    grid->addWidget(c.Label3, 1, 0);
    grid->addWidget(c.LabelSerialNumber, 1, 1);
    grid->addWidget(c.Label5, 1, 2);
    grid->addWidget(c.LabelFirmware, 1, 3, 1, 2);
    grid->addWidget(c.Label8, 2, 0);
    grid->addWidget(c.LabelVersionIP, 2, 1);
    grid->addWidget(c.Label4, 2, 2);
    grid->addWidget(c.LabelHWString, 2, 3, 1, 2);
    grid->addWidget(c.gbDeviceInfo, 3, 0, 1, 5);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

// The address, subnet mask and gateway rows of an IP configuration box; the
// edits are named "<prefix>IpAddressEdit", "<prefix>SubnetmaskEdit" and
// "<prefix>GatewayEdit".
void AddAddressRows(QGroupBox* gb, QFormLayout* form, const QByteArray& prefix, QLineEdit*& address,
                    QLineEdit*& subnetmask, QLineEdit*& gateway) {
    address =
        Edit(gb, (prefix + "IpAddressEdit").constData(),
             TUiText::tr("IPv4 address of Pramix device, must be quad-dotted-decimal notation"),
             IPv4EditLength);
    subnetmask =
        Edit(gb, (prefix + "SubnetmaskEdit").constData(),
             TUiText::tr("Subnetmask of local network, must be quad-dotted-decimal notation"),
             IPv4EditLength);
    gateway =
        Edit(gb, (prefix + "GatewayEdit").constData(),
             TUiText::tr("Standard gateway of local network, must be quad-dotted-decimal notation"),
             IPv4EditLength);
    form->addRow(Label(gb, TUiText::tr("IP address")), address);
    form->addRow(Label(gb, TUiText::tr("Subnetmask")), subnetmask);
    form->addRow(Label(gb, TUiText::tr("Standard gateway")), gateway);
}

QGroupBox* BuildColdFireIP(QWidget* parent, TMainFormControls& c) {
    c.CFgbIP = Group(parent, "CFgbIP", TUiText::tr("IP configuration"));
    QGroupBox* gb = c.CFgbIP;
    auto* form = Compact(new QFormLayout(gb));
    AddAddressRows(gb, form, "CF", c.CFIpAddressEdit, c.CFSubnetmaskEdit, c.CFGatewayEdit);
    return gb;
}

QGroupBox* BuildEspIP(QWidget* parent, TMainFormControls& c) {
    c.ESPgbIP = Group(parent, "ESPgbIP", TUiText::tr("IP configuration"));
    QGroupBox* gb = c.ESPgbIP;
    c.HostNameEdit = Edit(
        gb, "HostNameEdit",
        TUiText::tr("Host name of Pramix PLV2 device, permitted characters: a..z, A..Z, 0..9, -"),
        NameEditLength, QStringLiteral("Pramix-PLV2"));
    c.LabelNicknameHint =
        Label(gb, TUiText::tr("english letters, digits and - "), "LabelNicknameHint");
    c.rbDynamicIP =
        Named(new QRadioButton(TUiText::tr("dynamic IP address (DHCP)"), gb), "rbDynamicIP");
    c.rbDynamicIP->setChecked(true);
    c.rbStaticIP = Named(new QRadioButton(TUiText::tr("static IP address"), gb), "rbStaticIP");
    auto* form = Compact(new QFormLayout(gb));
    form->addRow(Label(gb, TUiText::tr("PLV2 host name")), c.HostNameEdit);
    form->addRow(QString(), c.LabelNicknameHint);
    form->addRow(c.rbDynamicIP);
    form->addRow(c.rbStaticIP);
    AddAddressRows(gb, form, "ESP", c.ESPIpAddressEdit, c.ESPSubnetmaskEdit, c.ESPGatewayEdit);
    return gb;
}

QGroupBox* BuildCan(QWidget* parent, TMainFormControls& c) {
    c.gbCAN = Group(parent, "gbCAN", TUiText::tr("CAN"));
    QGroupBox* gb = c.gbCAN;
    c.CANRxIDEdit =
        Edit(gb, "CANRxIDEdit",
             TUiText::tr("Pramix device receives CAN frames with this CAN ID; up to 8 hex chars"),
             0, QStringLiteral("AABBCCDD"));
    c.cbCANRxExtended = CheckBox(gb, "cbCANRxExtended", TUiText::tr("Extended Format"),
                                 TUiText::tr("CAN receive ID is in extended format"));
    c.CANTxIDEdit =
        Edit(gb, "CANTxIDEdit",
             TUiText::tr("Pramix device transmits CAN frames with this CAN ID; up to 8 hex chars"));
    c.cbCANTxExtended = CheckBox(gb, "cbCANTxExtended", TUiText::tr("Extended Format"),
                                 TUiText::tr("CAN transmit ID is in extended format"));
    for (QLineEdit* edit : {c.CANRxIDEdit, c.CANTxIDEdit}) {
        // Room for eight hexadecimal digits.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("AABBCCDD")) +
                              12);
    }
    auto* grid = Compact(new QGridLayout(gb));
    grid->addWidget(Label(gb, TUiText::tr("CAN Receive ID")), 0, 0);
    grid->addWidget(c.CANRxIDEdit, 0, 1);
    grid->addWidget(c.cbCANRxExtended, 0, 2);
    grid->addWidget(Label(gb, TUiText::tr("CAN Transmit ID")), 1, 0);
    grid->addWidget(c.CANTxIDEdit, 1, 1);
    grid->addWidget(c.cbCANTxExtended, 1, 2);
    return gb;
}

QGroupBox* BuildNickName(QWidget* parent, TMainFormControls& c) {
    c.CFgbNickName = Group(parent, "CFgbNickName", TUiText::tr("Nick name"));
    QGroupBox* gb = c.CFgbNickName;
    c.NickNameEdit =
        Edit(gb, "NickNameEdit",
             TUiText::tr("Nickname of Pramix device; part of USB serial number"), NameEditLength);
    auto* box = Compact(new QVBoxLayout(gb));
    box->addWidget(Label(gb, TUiText::tr("up to 40 chars without comma, dot, and colon (,.:)")));
    box->addWidget(c.NickNameEdit);
    return gb;
}

QGroupBox* BuildSerial(QWidget* parent, TMainFormControls& c) {
    c.ESPgbSerial = Group(parent, "ESPgbSerial", TUiText::tr("Serial"));
    QGroupBox* gb = c.ESPgbSerial;
    c.BaudRateEdit = Edit(gb, "BaudRateEdit", TUiText::tr("must be a multiple of 100"));
    auto* form = Compact(new QFormLayout(gb));
    form->addRow(Label(gb, TUiText::tr("Baud rate")), c.BaudRateEdit);
    return gb;
}

QGroupBox* BuildStartCondition(QWidget* parent, TMainFormControls& c) {
    c.ESPgbHard = Group(parent, "ESPgbHard", TUiText::tr("Start condition"));
    QGroupBox* gb = c.ESPgbHard;
    c.LabelHard_31 = Label(
        gb, TUiText::tr("PLV Mode/Interval (0x00 = not used, 0x7F = Phase, 1ms)"), "LabelHard_31");
    c.LabelHard_31->setWordWrap(true);
    c.HardFeature24_31Edit = Edit(gb, "HardFeature24_31Edit", {});
    c.LabelHardSpecial = Label(gb, TUiText::tr("Special"), "LabelHardSpecial");
    c.cbHard = DropDown(gb, "cbHard");
    c.cbHard->addItems({QStringLiteral("RefError=off"), QStringLiteral("RefError=1"),
                        QStringLiteral("RefError=2")});
    auto* grid = Compact(new QGridLayout(gb));
    grid->addWidget(c.LabelHard_31, 0, 0);
    grid->addWidget(c.HardFeature24_31Edit, 0, 1);
    grid->addWidget(c.LabelHardSpecial, 1, 0);
    grid->addWidget(c.cbHard, 1, 1);
    grid->setColumnStretch(0, 1);
    return gb;
}

QGroupBox* BuildPPI(QWidget* parent, TMainFormControls& c) {
    c.ESPgbPPI = Group(parent, "ESPgbPPI", TUiText::tr("PPI"));
    QGroupBox* gb = c.ESPgbPPI;
    c.CbPPIuser = CheckBox(gb, "CbPPIuser", TUiText::tr("User dependend"));
    c.comboPPIInterval = DropDown(gb, "comboPPIInterval");
    c.comboPPIInterval->addItems(
        {TUiText::tr("no PPI"), QStringLiteral("   2 ms"), QStringLiteral("   5 ms"),
         QStringLiteral("  10 ms"), QStringLiteral("  20 ms"), QStringLiteral("  50 ms"),
         QStringLiteral("100 ms"), QStringLiteral("200 ms"), QStringLiteral("500 ms"),
         QStringLiteral("   1 s"), QStringLiteral("   2 s"), QStringLiteral("   5 s"),
         QStringLiteral(" 10 s"), QStringLiteral(" 20 s")});
    c.comboPPIInterval->setCurrentIndex(9);
    c.PPIoffsetEdit = Edit(gb, "PPIoffsetEdit", {}, 0, QStringLiteral("0"));
    // Turns red when the user picks another interval.
    c.LabelPPIInterval = Label(gb, TUiText::tr("Interval"), "LabelPPIInterval");
    auto* form = Compact(new QFormLayout(gb));
    form->addRow(c.CbPPIuser);
    form->addRow(c.LabelPPIInterval, c.comboPPIInterval);
    form->addRow(Label(gb, TUiText::tr("Offset [ms]")), c.PPIoffsetEdit);
    return gb;
}

void BuildChangeConfig(QWidget* parent, TMainFormControls& c) {
    c.gbChangeConfig = Group(parent, "gbChangeConfig", TUiText::tr("Configuration:"), true);
    QGroupBox* gb = c.gbChangeConfig;
    c.cbUpdateConfiguration = CheckBox(
        gb, "cbUpdateConfiguration", TUiText::tr("Update C&onfiguration"),
        TUiText::tr(
            "Transmit changed configuration to Pramix device when start button is clicked"));
    c.ShowConfigBtn = Button(gb, "ShowConfigBtn", TUiText::tr("Show Configuration"));
    c.ReadConfigBtn = Button(gb, "ReadConfigBtn", TUiText::tr("Read Configuration from device"));
    c.LabelWarningRead =
        Label(gb,
              TUiText::tr("Reading configuration interrupts transfer of measurement data to "
                          "any connected application!"),
              "LabelWarningRead");
    c.LabelWarningRead->setWordWrap(true);

    c.PanelConfig = Named(new QFrame(gb), "PanelConfig");
    // One column in the order of both device types; the window shows the boxes
    // of the selected device's type, and the hidden ones take no room.
    auto* panel = new QVBoxLayout(c.PanelConfig);
    panel->setContentsMargins(0, 0, 0, 8);
    panel->setSpacing(0);
    panel->addWidget(BuildColdFireIP(c.PanelConfig, c));
    panel->addWidget(BuildEspIP(c.PanelConfig, c));
    panel->addWidget(BuildNickName(c.PanelConfig, c));
    panel->addWidget(BuildCan(c.PanelConfig, c));
    panel->addWidget(BuildSerial(c.PanelConfig, c));
    panel->addWidget(BuildStartCondition(c.PanelConfig, c));
    panel->addWidget(BuildPPI(c.PanelConfig, c));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(c.cbUpdateConfiguration);
    buttons->addWidget(c.ShowConfigBtn);
    buttons->addStretch(1);
    buttons->addWidget(c.ReadConfigBtn);
    auto* box = Compact(new QVBoxLayout(gb));
    box->addLayout(buttons);
    box->addWidget(c.LabelWarningRead);
    box->addWidget(c.PanelConfig);
}

void BuildFile(QWidget* parent, TMainFormControls& c) {
    c.gbFile = Group(parent, "gbFile", TUiText::tr(" Firmware: "));
    QGroupBox* gb = c.gbFile;
    c.cbUpdateFirmware = CheckBox(
        gb, "cbUpdateFirmware", TUiText::tr("&Update Firmware"),
        TUiText::tr("Transmit firmware file to Pramix device when start button is clicked"));
    MakeBold(c.cbUpdateFirmware);
    c.cbUpdateBootloader =
        CheckBox(gb, "cbUpdateBootloader", TUiText::tr("Update Boot&loader (via USB only)"));
    c.cbSwitchFactory = CheckBox(gb, "cbSwitchFactory", TUiText::tr("Switchback to Fac&tory"));
    c.cbSwitchFactory->hide();
    c.FileNameComboBox =
        DropDown(gb, "FileNameComboBox", TUiText::tr("Firmware file - must be type S19"));
    c.FileNameComboBox->setEnabled(false);
    c.BrowseBtn = Button(gb, "BrowseBtn", TUiText::tr("&Browse"),
                         TUiText::tr("Shows file open dialog to select a firmware file"));
    c.BrowseBtn->setEnabled(false);
    c.LabelFileSummary = Label(gb, {}, "LabelFileSummary");
    c.LabelFileSha256 = Label(gb, {}, "LabelFileSha256");
    c.LabelFileSummary->setWordWrap(true);
    for (QLabel* label : {c.LabelFileSummary, c.LabelFileSha256}) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    auto* grid = Compact(new QGridLayout(gb));
    grid->addWidget(c.cbUpdateFirmware, 0, 0);
    // The bootloader and the factory check box share one place; one of them is shown.
    grid->addWidget(c.cbUpdateBootloader, 0, 1);
    grid->addWidget(c.cbSwitchFactory, 0, 1);
    grid->addWidget(c.FileNameComboBox, 1, 0, 1, 2);
    grid->addWidget(c.BrowseBtn, 1, 2);
    grid->addWidget(c.LabelFileSummary, 2, 0, 1, 3);
    grid->addWidget(c.LabelFileSha256, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);
}

void BuildUpdate(QWidget* parent, TMainFormControls& c) {
    c.gbUpdate = Group(parent, "gbUpdate", {});
    QGroupBox* gb = c.gbUpdate;
    c.LabelWarningStart = Label(gb,
                                TUiText::tr("Clicking start button can cause unpredictable "
                                            "errors, if any other application is connected to "
                                            "Pramix device!"),
                                "LabelWarningStart");
    c.LabelWarningStart->setWordWrap(true);
    MakeBold(c.LabelWarningStart);
    c.StartBtn =
        Button(gb, "StartBtn", TUiText::tr("&Start Update"),
               TUiText::tr("Execute the selected actions: update configuration, update firmware"));
    c.StartBtn->setEnabled(false);
    c.CancelBtn = Button(gb, "CancelBtn", TUiText::tr("&Cancel"), TUiText::tr("Cancel update"));
    c.CancelBtn->setEnabled(false);
    c.ProgressBar = Named(new QProgressBar(gb), "ProgressBar");
    c.ProgressBar->setRange(0, 100);
    c.ProgressBar->setValue(0);
    c.ProgressBar->setTextVisible(false);
    c.LabelProgressMax = Label(gb, {}, "LabelProgressMax");
    c.LabelProgressMax->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.LabelProgressRate = Label(gb, {}, "LabelProgressRate");
    c.LabelProgressLeft = Label(gb, {}, "LabelProgressLeft");
    // Room for the longest texts, so that the bar keeps its width.
    const QFontMetrics metrics = c.LabelProgressRate->fontMetrics();
    c.LabelProgressRate->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("9999.99 KB/s")));
    c.LabelProgressLeft->setMinimumWidth(
        metrics.horizontalAdvance(QStringLiteral("99:59:59 left")));
    c.LabelProgressRate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.LabelProgressLeft->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(c.StartBtn);
    buttons->addWidget(c.CancelBtn);
    buttons->addStretch(1);
    buttons->addWidget(c.LabelProgressMax);
    auto* box = Compact(new QVBoxLayout(gb));
    box->addWidget(c.LabelWarningStart);
    auto* bar = new QHBoxLayout;
    bar->addWidget(c.ProgressBar, 1);
    bar->addWidget(c.LabelProgressRate);
    bar->addWidget(c.LabelProgressLeft);
    box->addLayout(buttons);
    box->addLayout(bar);
}

void BuildMessages(QWidget* parent, TMainFormControls& c) {
    c.gbMessages = Group(parent, "gbMessages", TUiText::tr("Messages"));
    QGroupBox* gb = c.gbMessages;
    c.ResultBanner = new TResultBanner(gb);
    c.ListBox = Named(new TMessageListBox(gb), "ListBox");
    c.ListBox->setMinimumHeight(MinMessageRows * c.ListBox->fontMetrics().height());
    c.ClearMessagesBtn = Button(gb, "ClearMessagesBtn", TUiText::tr("Cl&ear"));
    auto* box = Compact(new QVBoxLayout(gb));
    box->addWidget(c.ResultBanner);
    box->addWidget(c.ListBox, 1);
    box->addWidget(c.ClearMessagesBtn, 0, Qt::AlignRight);
}

} // namespace

void BuildMainFormControls(QMainWindow& window, TMainFormControls& c) {
    BuildMenu(window, c);

    auto* splitter = Named(new QSplitter(Qt::Vertical, &window), "MainSplitter");
    c.MainSplitter = splitter;
    splitter->setChildrenCollapsible(false);
    auto* scroll = Named(new QScrollArea(splitter), "ScrollArea");
    c.PanelScroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = Named(new QWidget(scroll), "ClientArea");
    BuildSelectDevice(content, c);
    BuildChangeConfig(content, c);
    BuildFile(content, c);
    BuildUpdate(content, c);
    BuildMessages(splitter, c);

    // The panel's group boxes from the top; what room is left stays below them.
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    column->addWidget(c.gbSelectDevice);
    column->addWidget(c.gbChangeConfig);
    column->addWidget(c.gbFile);
    column->addWidget(c.gbUpdate);
    column->addStretch(1);

    scroll->setWidget(content);
    splitter->addWidget(scroll);
    splitter->addWidget(c.gbMessages);
    // The panel keeps its size when the window grows; the messages take the rest.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    window.setCentralWidget(splitter);

    // Keys of the main commands; a disabled button ignores its click.
    const std::pair<QKeySequence, QPushButton*> keys[] = {
        {QKeySequence(Qt::Key_F5), c.EnumerateBtn},
        {QKeySequence(Qt::CTRL | Qt::Key_O), c.BrowseBtn},
        {QKeySequence(Qt::CTRL | Qt::Key_Return), c.StartBtn},
        {QKeySequence(Qt::CTRL | Qt::Key_Enter), c.StartBtn}};
    for (const auto& [key, button] : keys) {
        auto* shortcut = new QShortcut(key, &window);
        QObject::connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    }
}

void FitPanelAndMessages(TMainFormControls& c) {
    const int total = c.MainSplitter->height() - c.MainSplitter->handleWidth();
    const int messages = c.gbMessages->minimumSizeHint().height();
    const int panel = c.PanelScroll->widget()->sizeHint().height();
    const int shown = std::max(0, std::min(panel, total - messages));
    c.MainSplitter->setSizes({shown, total - shown});
}
