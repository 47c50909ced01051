// The longest stall of the window's event loop during a command, measured by
// a 10 ms timer on the window's thread that records how late it fires
// (counter stall_ms), in three runs of "Start Update" from the window:
// - esp_network_cancel: an ESP image over the network, canceled after a
//   fifth of it, then the clean-up reset and its restart wait;
// - coldfire_network_restart: a ColdFire application over the network to a
//   device that answers no ping while it restarts;
// - coldfire_usb_pause: a ColdFire application to a hosted USB device, with
//   the 5 s pause for its return.
// The network devices are pramix-sim programs in a network namespace of the
// benchmark's own (the whole benchmark runs in it: run as root); the USB
// device is emulated by umockdev, whose preload library the benchmark puts
// under itself by starting itself again. Runs without arguments.

#include "common/TempDir.h"
#include "firmware/FirmwareClass.h"
#include "firmware/SRecordLines.h"
#include "net/IsolatedNetwork.h"
#include "sim/SimDevice.h"
#include "sim/SimProgram.h"
#include "sim/SimUsbHost.h"
#include "sim/SimUsbPort.h"
#include "ui/MainForm.h"
#include "usb/LibUsb.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int ProbeIntervalMs = 10;
// The address of the network devices, inside the namespace only.
const std::string Address = "127.0.0.5";
// How long a network device stays away after a reset.
const std::string RestartMs = "2000";

// The window's thread falls behind: the largest delay of a 10 ms timer.
class TStallProbe {
public:
    // `newestLine`: the message the window showed last, where a stall is.
    explicit TStallProbe(std::function<std::string()> newestLine)
        : FNewestLine(std::move(newestLine)) {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(ProbeIntervalMs);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const TClock::time_point now = TClock::now();
            const auto late =
                std::chrono::duration<double, std::milli>(now - FLast).count() - ProbeIntervalMs;
            if (late > FLongest) {
                FLongest = late;
                FWhere = FNewestLine();
            }
            FLast = now;
        });
    }
    void Start() {
        FLast = TClock::now();
        FTimer.start();
    }
    double LongestMs() const { return FLongest; }
    // The newest message when the longest stall ended.
    const std::string& Where() const { return FWhere; }

private:
    std::function<std::string()> FNewestLine;
    QTimer FTimer;
    TClock::time_point FLast;
    double FLongest = 0;
    std::string FWhere;
};

// Answers every modal the command opens: the login, Yes to questions, OK to boxes.
class TModalAnswers {
public:
    TModalAnswers() {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr)
                return;
            if (modal->objectName() == QStringLiteral("FormLogin")) {
                modal->findChild<QLineEdit*>(QStringLiteral("NumberInput"))
                    ->setText(QStringLiteral("1234ABCD"));
                modal->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                QAbstractButton* yes = box->button(QMessageBox::Yes);
                (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        });
        FTimer.start();
    }

private:
    QTimer FTimer;
};

std::string ColdFireApplication(std::size_t records) {
    std::string text = MakeSRecord(0, 0, "41505000") + "\n";
    for (std::size_t i = 0; i < records; ++i) {
        std::string data;
        for (std::size_t b = 0; b < 16; ++b)
            data += static_cast<char>((i * 7 + b * 13 + 1) & 0x7F);
        text += MakeSRecord(3, 0x4000 + static_cast<std::uint32_t>(i) * 16, HexDigits(data)) + "\n";
    }
    return text + MakeSRecord(7, 0x4000) + "\n";
}

std::string ESPImage(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 13 + 5);
    return bytes;
}

// The window with `settings`, started; "Start Update" with `box` ticked, the
// stall probe running; returns the longest stall and the message before it,
// none when the window did not connect. `during` sees every progress event.
struct TStall {
    double Ms = 0;
    std::string After;
};

std::optional<TStall> RunCommand(const std::string& settings, const char* box,
                                 const std::function<void(TMainForm&, TProgressKind)>& during) {
    const TTempDir dir;
    std::ofstream(dir.File("Pramix_FirmwareUpload.ini")) << settings;
    auto form = std::make_unique<TMainForm>(
        QString::fromStdString(dir.Path() + "/"), QStringList(),
        [](const std::string&, std::stop_token) { return std::string(); },
        [](const std::string&, std::string& text) -> std::optional<std::vector<std::string>> {
            text = "no typed host in this benchmark";
            return std::nullopt;
        });
    const TModalAnswers answers;
    form->show();
    form->LosGehts();
    if (!form->Connected())
        return std::nullopt;
    auto& session = form->Firmware();
    const auto show = session.FOnProgress;
    session.FOnProgress = [&](TPramixFirmwareClass& sender, TProgressKind kind, std::int32_t value,
                              const std::string& text) {
        if (during)
            during(*form, kind);
        show(sender, kind, value, text);
    };
    form->findChild<QCheckBox*>(QString::fromLatin1(box))->setChecked(true);
    auto* list = form->findChild<QListWidget*>();
    TStallProbe probe([list] {
        return list->count() > 0 ? list->item(list->count() - 1)->text().toStdString()
                                 : std::string();
    });
    probe.Start();
    form->findChild<QPushButton*>(QStringLiteral("StartBtn"))->click();
    QCoreApplication::processEvents();
    return TStall{probe.LongestMs(), probe.Where()};
}

std::string RememberedAt(const std::string& address, const std::string& file) {
    return "IPCount=1\nIP_0=" + address + "\nIP=" + address + "\nFileCount=1\nFile_0=" + file +
           "\n";
}

void Report(benchmark::State& state, const std::optional<TStall>& stall) {
    if (!stall) {
        state.SkipWithError("the window did not connect to the device");
        return;
    }
    state.counters["stall_ms"] = stall->Ms;
    state.counters["goal_ms"] = 100;
    state.SetLabel("longest after \"" + stall->After + "\"");
}

void EspNetworkCancel(benchmark::State& state) {
    const TTempDir files;
    const std::string file = files.Write("fw.bin", ESPImage(200 * 1024));
    for (auto _ : state) {
        const TSimProgram sim(Address,
                              {"--esp", "--restart-unreachable", RestartMs, "--program-ms", "0"});
        if (!sim.Answering()) {
            state.SkipWithError("pramix-sim does not answer");
            return;
        }
        int advances = 0;
        Report(state, RunCommand(RememberedAt(Address, file), "cbUpdateFirmware",
                                 [&](TMainForm& form, TProgressKind kind) {
                                     // A fifth of the 1440-byte chunks.
                                     if (kind == pkAdvance && ++advances == 28)
                                         QMetaObject::invokeMethod(form.findChild<QPushButton*>(
                                                                       QStringLiteral("CancelBtn")),
                                                                   "click", Qt::QueuedConnection);
                                 }));
    }
}

void ColdFireNetworkRestart(benchmark::State& state) {
    const TTempDir files;
    const std::string file = files.Write("PLV_SWC_app.s19", ColdFireApplication(200));
    for (auto _ : state) {
        const TSimProgram sim(Address, {"--restart-unreachable", RestartMs});
        if (!sim.Answering()) {
            state.SkipWithError("pramix-sim does not answer");
            return;
        }
        Report(state, RunCommand(RememberedAt(Address, file), "cbUpdateFirmware", {}));
    }
}

void ColdFireUsbPause(benchmark::State& state) {
    const TTempDir files;
    const std::string file = files.Write("PLV_SWC_app.s19", ColdFireApplication(64));
    for (auto _ : state) {
        TSimOptions options;
        options.SerialNumber = 0x00C0FFEE;
        TSimDevice sim(options);
        TSimUsbPort::TSettings settings;
        settings.Profile = SimUsbHostProfile(TSimUsbHostKind::ColdFire, "00C0FFEE");
        settings.RestartMs = 100;
        TSimUsbPort port(sim, TSimUsbBus::Instance(), settings);
        port.Start();
        // The bus needs a moment to show the new device.
        const TSimUsbDeviceProfile& profile = port.Device()->Profile();
        const auto listed = [&] {
            return !TLibUsbDeviceList(TLibUsbDeviceMatchVidPid(profile.VendorID, profile.ProductID))
                        .Devices()
                        .empty();
        };
        for (int i = 0; i < 500 && !listed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Report(state, RunCommand("FileCount=1\nFile_0=" + file + "\n", "cbUpdateFirmware", {}));
        port.Stop();
    }
}

BENCHMARK(EspNetworkCancel)->Name("esp_network_cancel")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ColdFireNetworkRestart)
    ->Name("coldfire_network_restart")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(ColdFireUsbPause)->Name("coldfire_usb_pause")->Iterations(1)->Unit(benchmark::kSecond);

// Starts the benchmark again under umockdev's preload library.
void RunUnderUsbEmulation(char** argv) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && std::strstr(preload, "umockdev") != nullptr)
        return;
    ::setenv("LD_PRELOAD", PRAMIX_SIM_USB_PRELOAD, 1);
    execv("/proc/self/exe", argv);
    std::perror("execv");
}

} // namespace

int main(int argc, char** argv) {
    RunUnderUsbEmulation(argv);
    ::setenv("PRAMIX_ALLOW_PLACEHOLDER_ROUTINE", "1", 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    // The window lives on the namespace's thread: its pings reach the
    // namespace's devices only.
    const std::string error = RunInIsolatedNetwork({}, [&] {
        // The emulated bus before the first window's USB context, which
        // sees only the buses that exist when it is made.
        TSimUsbBus::Instance();
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    });
    if (!error.empty()) {
        std::fprintf(stderr, "no network namespace for the benchmark (run as root): %s\n",
                     error.c_str());
        result = 1;
    }
    return result;
}
