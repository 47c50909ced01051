/*
 * Runs a test body on a throwaway thread that has moved into its own network and mount namespaces,
 * and provides name servers to use there. The resolver files are written first; the new thread
 * then enters the namespaces, mounts the files over the system's and sets up the network, and the
 * body runs only if all of that succeeded. Failures travel as texts, with an empty text meaning
 * success. The name servers open their ports in the namespace of the thread that constructs them,
 * so they have to be created inside the body.
 */
#include "net/IsolatedNetwork.h"

#include "base/ChildProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads errno, so it must be called straight after the failing call, before another call can
// change it.
std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string BringLoopbackUp() {
    // The socket carries no data; it only gives ioctl a handle on the calling thread's network
    // namespace.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return SystemError("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string error;
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0)
        error = SystemError("SIOCGIFFLAGS lo");
    // The set request replaces the interface flags as a whole, so IFF_UP is added to those just
    // read. If reading failed, nothing is set.
    request.ifr_flags |= IFF_UP;
    if (error.empty() && ioctl(fd, SIOCSIFFLAGS, &request) != 0)
        error = SystemError("SIOCSIFFLAGS lo");
    close(fd);
    return error;
}

// A network setting of the calling thread's network namespace.
std::string WriteSysctl(const std::string& name, const std::string& value) {
    std::ofstream file("/proc/sys/" + name);
    file << value;
    // The text is buffered until here, so a refusal by the kernel shows in the stream's state only
    // after closing.
    file.close();
    return file ? std::string() : "cannot write " + name;
}

// The resolver's files of the namespace, bind-mounted over the machine's.
struct TResolverFiles {
    std::string Hosts;
    std::string NsSwitch;
    std::string ResolvConf; // empty: the machine's, never asked
};

TResolverFiles WriteResolverFiles(const TIsolatedNetworkSetup& setup, const TTempDir& folder) {
    std::string hosts;
    for (const std::string& line : setup.Hosts)
        hosts += line + "\n";
    TResolverFiles files;
    files.Hosts = folder.Write("hosts", hosts);
    files.NsSwitch = folder.Write("nsswitch.conf", setup.NameServer.empty() ? "hosts: files\n"
                                                                            : "hosts: files dns\n");
    if (!setup.NameServer.empty())
        files.ResolvConf = folder.Write("resolv.conf", "nameserver " + setup.NameServer + "\n");
    return files;
}

std::string BindMount(const std::string& file, const char* target) {
    if (mount(file.c_str(), target, nullptr, MS_BIND, nullptr) != 0)
        return SystemError(std::string("bind mount over ") + target);
    return {};
}

// Must run on the thread that will run the body, since unshare moves only the calling thread. The
// order matters: new namespaces, then private mounts, then the bind mounts. A failure returns at
// once and leaves the thread partly prepared, so the thread must not be reused.
std::string Prepare(const TIsolatedNetworkSetup& setup, const TResolverFiles& files) {
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return SystemError("unshare(CLONE_NEWNET | CLONE_NEWNS)");
    // Keep the bind mounts below out of the machine's own mount namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return SystemError("making / private");
    for (const auto& [file, target] :
         {std::pair{files.Hosts, "/etc/hosts"}, std::pair{files.NsSwitch, "/etc/nsswitch.conf"},
          std::pair{files.ResolvConf, "/etc/resolv.conf"}}) {
        if (file.empty())
            continue;
        if (std::string error = BindMount(file, target); !error.empty())
            return error;
    }
    if (setup.LoopbackUp) {
        if (std::string error = BringLoopbackUp(); !error.empty())
            return error;
    }
    if (setup.IgnoreEchoRequests)
        return WriteSysctl("net/ipv4/icmp_echo_ignore_all", "1");
    return {};
}

// A zombie counts as ended, though its /proc entry remains until it is reaped. In "42 (dnsmasq) S
// 1" the state is two characters after the bracket; searching from the end copes with a ")" inside
// the name.
bool IsRunning(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The state follows the command name, which ends with the last ")".
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

} // namespace

std::string RunInIsolatedNetwork(const TIsolatedNetworkSetup& setup,
                                 const std::function<void()>& body) {
    const TTempDir folder;
    const TResolverFiles files = WriteResolverFiles(setup, folder);
    std::string error;
    std::exception_ptr failure;
    // The thread never returns to the old namespaces, hence a new one for each call. The join
    // makes the captured locals outlive it and its results readable afterwards.
    std::thread thread([&] {
        try {
            error = Prepare(setup, files);
            if (error.empty())
                body();
        } catch (...) {
            // An exception leaving a thread's function would end the whole process, so it is
            // carried over the join.
            failure = std::current_exception();
        }
    });
    thread.join();
    if (failure)
        std::rethrow_exception(failure);
    return error;
}

TLocalNameServer::TLocalNameServer(const std::string& address, const std::string& domain,
                                   const std::vector<std::string>& hostLines) {
    std::string hosts;
    for (const std::string& line : hostLines)
        hosts += line + "\n";
    const std::string hostsFile = FFolder.Write("hosts", hosts);
    const std::string pidFile = FFolder.Path() + "/dnsmasq.pid";
    // dnsmasq returns once it serves (or with the reason it cannot).
    const TChildProcessResult start =
        RunChildProcess("dnsmasq", {"--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                                    "--addn-hosts=" + hostsFile, "--local=/" + domain + "/",
                                    "--listen-address=" + address, "--bind-interfaces", "--port=53",
                                    "--user=root", "--pid-file=" + pidFile});
    if (!start.Started) {
        FError = "dnsmasq cannot be started";
        return;
    }
    // The server goes on in the background as another process than the one started, so its id
    // comes from the pid file. FPid stays 0 if that cannot be read, which counts as a failure too.
    std::ifstream(pidFile) >> FPid;
    if (start.ExitCode != 0 || FPid <= 0)
        FError = "dnsmasq failed with exit code " + std::to_string(start.ExitCode);
}

TLocalNameServer::~TLocalNameServer() {
    // Signalling id 0 would hit the test's own process group.
    if (FPid <= 0)
        return;
    kill(FPid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The background server is not a child of this process and cannot be waited for, so it is
    // polled for up to 5 s before being killed.
    while (IsRunning(FPid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (IsRunning(FPid))
        kill(FPid, SIGKILL);
}

TSilentNameServer::TSilentNameServer(const std::string& address) {
    FSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(53);
    inet_pton(AF_INET, address.c_str(), &bound.sin_addr);
    // Once bound, the kernel queues incoming queries even while nobody reads them.
    FBound =
        FSocket >= 0 && bind(FSocket, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) == 0;
}

TSilentNameServer::~TSilentNameServer() {
    if (FSocket >= 0)
        close(FSocket);
}

// A query that came before the call is still queued and counts at once. Each call takes one
// datagram, so the next call needs another query.
bool TSilentNameServer::WaitForQuery(int limitMs) const {
    pollfd entry{FSocket, POLLIN, 0};
    if (!FBound || poll(&entry, 1, limitMs) != 1)
        return false;
    char query[512];
    return recv(FSocket, query, sizeof query, 0) >= 0;
}
