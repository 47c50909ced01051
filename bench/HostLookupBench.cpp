// What the start-up lookup of ten remembered hosts costs when none of them
// can be resolved: one after the other (GetSingleIPFromHost in a loop) against
// all at once (TBackgroundHostLookup, as the window does). Runs the system
// resolver in a network namespace of its own, against a name server on its
// loopback that either answers "not found" or never answers. Needs the rights to make namespaces.

#include "net/BackgroundHostLookup.h"
#include "net/CollectedHostAnswers.h"
#include "net/HostLookup.h"
#include "net/IsolatedNetwork.h"

#include <benchmark/benchmark.h>

namespace {

const std::string NameServerAddress = "127.0.0.53";
const std::string Domain = "plv-test.example";

enum class TServer { NotFound, Silent };
enum class TOrder { Sequential, Concurrent };

std::vector<std::string> RememberedHosts() {
    std::vector<std::string> hosts;
    for (int i = 0; i < 10; ++i)
        hosts.push_back("plv-" + std::to_string(i) + "." + Domain);
    return hosts;
}

void LookUp(benchmark::State& state, TOrder order) {
    const std::vector<std::string> hosts = RememberedHosts();
    for (auto _ : state) {
        if (order == TOrder::Concurrent) {
            TCollectedHostAnswers answers;
            const TBackgroundHostLookup lookup(hosts, GetSingleIPFromHost, answers.Callback());
            if (answers.WaitFor(hosts.size()).size() != hosts.size())
                state.SkipWithError("not every host was answered");
            continue;
        }
        for (const std::string& host : hosts)
            benchmark::DoNotOptimize(GetSingleIPFromHost(host));
    }
}

void StartupLookups(benchmark::State& state, TServer server, TOrder order) {
    TIsolatedNetworkSetup setup;
    setup.NameServer = NameServerAddress;
    std::string serverError;
    const std::string error = RunInIsolatedNetwork(setup, [&] {
        if (server == TServer::Silent) {
            const TSilentNameServer silent(NameServerAddress);
            if (!silent.Bound()) {
                serverError = "cannot bind the silent name server";
                return;
            }
            LookUp(state, order);
            return;
        }
        const TLocalNameServer notFound(NameServerAddress, Domain, {});
        serverError = notFound.Error();
        if (serverError.empty())
            LookUp(state, order);
    });
    if (!error.empty())
        state.SkipWithError(("network namespaces are not available: " + error).c_str());
    else if (!serverError.empty())
        state.SkipWithError(serverError.c_str());
}

} // namespace

BENCHMARK_CAPTURE(StartupLookups, NotFoundSequential, TServer::NotFound, TOrder::Sequential)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(StartupLookups, NotFoundConcurrent, TServer::NotFound, TOrder::Concurrent)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The lookup gives up on a silent server at its limit of 30 s: one run is enough.
BENCHMARK_CAPTURE(StartupLookups, SilentServerSequential, TServer::Silent, TOrder::Sequential)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(StartupLookups, SilentServerConcurrent, TServer::Silent, TOrder::Concurrent)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
