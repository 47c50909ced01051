// Start-up of the main window until it handles its first event: from the
// window's creation through show and the start routine (device list, a
// simulated network device on 127.0.14.90 read) to the first event that the
// event loop processes afterwards. With 0 and with 10 remembered host names
// whose lookup never answers (the lookup is injected: it waits until the
// window stops it). The closing time of the window, which stops those
// lookups, is reported as a counter.

#include "common/TempDir.h"
#include "net/ControlledHostLookup.h"
#include "sim/SimDevice.h"
#include "sim/SimNetworkPort.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

const std::string Address = "127.0.14.90";
// Rounds of event processing that a posted event may take at most.
constexpr int MaxEventRounds = 10000;

QApplication& Application() {
    static int argc = 1;
    static char name[] = "bench_window_start";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication app(argc, argv);
    return app;
}

void WriteSettings(const TTempDir& dir, int hosts) {
    std::ofstream file(dir.File("Pramix_FirmwareUpload.ini"));
    file << "HostCount=" << hosts << "\n";
    for (int i = 0; i < hosts; ++i) {
        file << "Host_" << i << "=plv-" << i << ".bench.invalid\n";
    }
    file << "IPCount=1\nIP_0=" << Address << "\nIP=" << Address << "\n";
}

double Seconds(TClock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

void WindowStart(benchmark::State& state) {
    Application();
    TSimOptions options;
    options.Address = Address;
    TSimDevice sim(options);
    TSimNetworkPort port(sim, 20);
    std::string error;
    if (!port.Start(error)) {
        state.SkipWithError(("simulated device: " + error).c_str());
        return;
    }
    const int hosts = static_cast<int>(state.range(0));
    double closeSeconds = 0;
    double pending = 0;
    for (auto _ : state) {
        const TTempDir dir;
        WriteSettings(dir, hosts);
        const TControlledHostLookup lookup;

        const TClock::time_point start = TClock::now();
        auto form = std::make_unique<TMainForm>(
            QString::fromStdString(dir.Path() + "/"), QStringList(), lookup.Lookup(),
            [](const std::string&, std::string& text) -> std::optional<std::vector<std::string>> {
                text = "no typed host in this benchmark";
                return std::nullopt;
            });
        form->show();
        form->LosGehts();
        bool handled = false;
        QTimer::singleShot(0, form.get(), [&handled] { handled = true; });
        for (int i = 0; i < MaxEventRounds && !handled; ++i) {
            QCoreApplication::processEvents();
        }
        const TClock::time_point responsive = TClock::now();
        if (!handled || !form->Connected()) {
            state.SkipWithError("the window did not start as expected");
            break;
        }
        state.SetIterationTime(Seconds(responsive - start));
        pending += static_cast<double>(form->PendingHosts().size());

        const TClock::time_point closing = TClock::now();
        form->close();
        form.reset();
        closeSeconds += Seconds(TClock::now() - closing);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["close_ms"] = iterations > 0 ? closeSeconds * 1000 / iterations : 0;
    state.counters["unanswered_at_start"] = iterations > 0 ? pending / iterations : 0;
}

} // namespace

BENCHMARK(WindowStart)
    ->ArgName("hosts")
    ->Arg(0)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
