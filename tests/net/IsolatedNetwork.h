#pragma once
// Network and mount namespaces of a test's own. Code run there has a fresh
// network stack with nothing but its loopback and sees a resolver
// configuration of the test's choosing, so the real ping and the system
// resolver can be run against peers and host files that the test makes
// itself. Nothing leaves the machine.

#include "common/TempDir.h"

#include <functional>
#include <string>
#include <vector>

struct TIsolatedNetworkSetup {
    bool LoopbackUp = true;
    // Echo requests get no reply, so that a ping waits out its timeout.
    bool IgnoreEchoRequests = false;
    // Every resolver user inside sees /etc/hosts with these lines only
    // ("10.0.0.5 one.example") and an /etc/nsswitch.conf whose host names
    // come from that file alone, so that no lookup reaches a name server.
    std::vector<std::string> Hosts;
    // When set, host names not in Hosts are asked of this server only (an
    // /etc/resolv.conf that names it, "hosts: files dns").
    std::string NameServer;
};

// Runs `body` on a thread of its own inside fresh namespaces prepared as the
// setup asks; threads and child processes started from `body` are inside as
// well. The namespaces vanish when the thread and its processes have ended.
// Returns an empty text when `body` ran, otherwise why the namespaces could
// not be prepared (the machine may forbid them). An exception that leaves
// `body` is thrown again on the calling thread.
std::string RunInIsolatedNetwork(const TIsolatedNetworkSetup& setup,
                                 const std::function<void()>& body);

// dnsmasq answering on port 53 of `address` in the calling thread's network
// namespace, from host lines as in a hosts file ("10.0.0.5 one.example").
// Other names under `domain` are answered "not found". Stopped on destruction.
class TLocalNameServer {
public:
    TLocalNameServer(const std::string& address, const std::string& domain,
                     const std::vector<std::string>& hostLines);
    ~TLocalNameServer();
    TLocalNameServer(const TLocalNameServer&) = delete;
    TLocalNameServer& operator=(const TLocalNameServer&) = delete;

    // Empty when the server runs, otherwise why it does not.
    const std::string& Error() const { return FError; }

private:
    TTempDir FFolder;
    std::string FError;
    int FPid = 0;
};

// A name server port on port 53 of `address` in the calling thread's network
// namespace that takes queries and never answers them.
class TSilentNameServer {
public:
    explicit TSilentNameServer(const std::string& address);
    ~TSilentNameServer();
    TSilentNameServer(const TSilentNameServer&) = delete;
    TSilentNameServer& operator=(const TSilentNameServer&) = delete;

    bool Bound() const { return FBound; }
    // Waits up to `limitMs` for the next query and drops it; false when none came.
    bool WaitForQuery(int limitMs) const;

private:
    int FSocket = -1;
    bool FBound = false;
};
