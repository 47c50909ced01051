// The remembered host names of the main window. Each is looked up on a thread
// of the window's own while the window is already in use: the entries are
// listed at once, greyed until their answer comes; a host that does not
// resolve to exactly one address is dropped then, a resolved one keeps its
// new address in the settings.

#include "ui/MainForm.h"

#include "base/SettingsLists.h"
#include "net/BackgroundHostLookup.h"
#include "ui/UiText.h"

#include <QComboBox>
#include <QPalette>
#include <algorithm>
#include <system_error>

namespace {

const QString HostPrefix = QStringLiteral("Host: ");

QString HostEntry(const std::string& host) {
    return HostPrefix + QString::fromStdString(host);
}

// The hosts in their first order, each once.
std::vector<std::string> Distinct(const std::vector<std::string>& hosts) {
    std::vector<std::string> distinct;
    for (const std::string& host : hosts) {
        if (std::find(distinct.begin(), distinct.end(), host) == distinct.end()) {
            distinct.push_back(host);
        }
    }
    return distinct;
}

} // namespace

void TMainForm::ReadHosts() {
    FHostList = ReadList("HostCount", "Host_");
    StartHostLookups();
    FCurrentHost = FSettings.ReadString("Host", "");
    Log(FMainLog, "TMainForm.FormCreate FHost=" + FCurrentHost);
}

void TMainForm::StartHostLookups() {
    FPendingHosts = Distinct(FHostList);
    if (FPendingHosts.empty()) {
        return;
    }
    Log(FMainLog, "TMainForm.FormCreate looking up " + std::to_string(FPendingHosts.size()) +
                      " host names in the background");
    try {
        FHostLookup = std::make_unique<TBackgroundHostLookup>(
            FPendingHosts, FResolveHost,
            [this](const std::string& host, const std::string& address) {
                // On a lookup thread: the answer is handled on the window's.
                QMetaObject::invokeMethod(
                    this, [this, host, address] { HostAnswered(host, address); },
                    Qt::QueuedConnection);
            });
    } catch (const std::system_error& e) {
        FPendingHosts.clear();
        AddMessage(std::string("Host names cannot be looked up (") + e.what() +
                       "); the remembered hosts are kept unchecked",
                   mkError);
    }
}

void TMainForm::StopHostLookups() {
    if (!FHostLookup) {
        return;
    }
    Log(FMainLog, "TMainForm.StopHostLookups unanswered=" + std::to_string(FPendingHosts.size()));
    FHostLookup.reset();
    // Answers already on their way to the window are ignored.
    FPendingHosts.clear();
}

void TMainForm::HostAnswered(const std::string& host, const std::string& address) {
    if (std::find(FPendingHosts.begin(), FPendingHosts.end(), host) == FPendingHosts.end()) {
        Log(FMainLog, "TMainForm.HostAnswered " + host + " no longer awaited");
        return;
    }
    EndHostLookup(host);
    // Stores the address of a resolved host, forgets that of the others.
    KeepResolvedHosts(FSettings, {host}, {address});
    if (!address.empty()) {
        Log(FMainLog, "TMainForm.FormCreate add Host=" + host + ", IP=" + address);
        return;
    }
    Log(FMainLog, "TMainForm.FormCreate drop Host=" + host + ": not resolved");
    FHostList.erase(std::remove(FHostList.begin(), FHostList.end(), host), FHostList.end());
    // The selected entry stays until the list is built again, so that the
    // device in use never changes under the user's hand.
    QComboBox* list = FUi.PortNameComboBox;
    for (int i = list->count() - 1; i >= 0; --i) {
        if (list->itemText(i) == HostEntry(host) && i != list->currentIndex()) {
            list->removeItem(i);
            if (i < FSelectedIndex) {
                --FSelectedIndex;
            }
        }
    }
    list->setMaxVisibleItems(list->count());
}

void TMainForm::EndHostLookup(const std::string& host) {
    FPendingHosts.erase(std::remove(FPendingHosts.begin(), FPendingHosts.end(), host),
                        FPendingHosts.end());
    ShowHostEntryState(host);
}

void TMainForm::ShowHostEntryState(const std::string& host) {
    const bool pending =
        std::find(FPendingHosts.begin(), FPendingHosts.end(), host) != FPendingHosts.end();
    QComboBox* list = FUi.PortNameComboBox;
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i) != HostEntry(host)) {
            continue;
        }
        list->setItemData(i,
                          pending
                              ? QVariant(list->palette().color(QPalette::Disabled, QPalette::Text))
                              : QVariant(),
                          Qt::ForegroundRole);
        list->setItemData(
            i,
            pending
                ? QVariant(
                      TUiText::tr("Looking up the address of %1").arg(QString::fromStdString(host)))
                : QVariant(),
            Qt::ToolTipRole);
    }
}
