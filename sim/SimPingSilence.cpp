/*
 * Switches the kernel's echo replies off for a set time and on again. Begin switches them off in
 * the caller's thread and records the end in FUntil; the thread in Run sleeps until that end and
 * switches them on. FLock guards FUntil and FStop, and a set FUntil means that a silence is
 * running.
 */
#include "sim/SimPingSilence.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <net/if.h>

namespace {

const char* const EchoSwitch = "/proc/sys/net/ipv4/icmp_echo_ignore_all";

void IgnoreEchoRequests(bool ignore) {
    std::ofstream file(EchoSwitch);
    file << (ignore ? "1" : "0");
    // Closing flushes the buffer, so that a refused write shows in the stream state tested next.
    file.close();
    if (!file)
        std::cerr << "pramix-sim: cannot write " << EchoSwitch << "\n";
}

} // namespace

std::string TSimPingSilence::CheckOwnNamespace() {
    struct if_nameindex* const interfaces = if_nameindex();
    if (interfaces == nullptr)
        return std::string("cannot list the network interfaces: ") + std::strerror(errno);
    std::string others;
    for (const struct if_nameindex* i = interfaces; i->if_index != 0; ++i)
        if (std::strcmp(i->if_name, "lo") != 0)
            others += (others.empty() ? "" : ", ") + std::string(i->if_name);
    if_freenameindex(interfaces);
    if (!others.empty())
        return "this network namespace has interfaces other than the loopback (" + others +
               "); run the simulator in a network namespace of its own (unshare --net)";
    return {};
}

// FThread is declared last, so the lock and the condition exist before Run uses them.
TSimPingSilence::TSimPingSilence() : FThread([this] { Run(); }) {}

TSimPingSilence::~TSimPingSilence() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FWake.notify_all();
    FThread.join();
}

void TSimPingSilence::Begin(std::uint32_t ms) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Silent at once: the tool may ping as soon as it has the answer.
        if (!FUntil)
            IgnoreEchoRequests(true);
        FUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    }
    FWake.notify_all();
}

void TSimPingSilence::Run() {
    std::unique_lock<std::mutex> lock(FLock);
    while (!FStop) {
        if (!FUntil) {
            FWake.wait(lock);
            continue;
        }
        const auto until = *FUntil;
        // A Begin that moves the end just as the wait times out leaves FUntil different from
        // `until`, and the silence goes on.
        if (FWake.wait_until(lock, until) == std::cv_status::timeout && FUntil == until) {
            FUntil.reset();
            IgnoreEchoRequests(false);
        }
    }
    // Stopped during a silence: the replies must not stay off after the thread has ended.
    if (FUntil)
        IgnoreEchoRequests(false);
}
