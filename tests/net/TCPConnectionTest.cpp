// The TCP client and server on loopback: lines and counted reads with
// timeouts, a system-chosen port, the handlers' order, and a handler that
// stops its own server.

#include "SimulatedDevice.h"
#include "net/TCPClient.h"
#include "net/TCPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

// A server that echoes what it reads, with the events it saw.
class TEchoServer {
public:
    TEchoServer()
        : FServer({[this](TTCPConnection&) { Note("connect"); },
                   [](TTCPConnection& c) {
                       // ReadAvailable gets 100 ms to find data. A read that ends in anything but
                       // Done is not echoed, so the handler returns without writing.
                       std::string data;
                       if (c.ReadAvailable(data, 100) == TTCPReadResult::Done)
                           c.Write(data);
                   },
                   [this](TTCPConnection&) { Note("disconnect"); }}) {
        std::string error;
        // Port 0 leaves the choice to the system, so parallel runs don't fight over one number.
        // Port() is therefore asked only after this call.
        EXPECT_TRUE(FServer.Activate("127.0.0.1", 0, error)) << error;
    }
    std::uint16_t Port() const { return FServer.Port(); }
    TTCPServer& Server() { return FServer; }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> guard(FLock);
        return FEvents;
    }

private:
    void Note(const std::string& e) {
        std::lock_guard<std::mutex> guard(FLock);
        FEvents.push_back(e);
    }
    std::mutex FLock;
    std::vector<std::string> FEvents;
    // Declared last, so it is built after the lock and the event list that its handlers use and
    // destroyed before them.
    TTCPServer FServer;
};

} // namespace

TEST(TCPConnection, ReadsTwoLinesThatArriveInOneSegment) {
    TEchoServer server;
    ASSERT_NE(server.Port(), 0) << "the system chose a port";
    TTCPClient client("127.0.0.1", server.Port());
    ASSERT_TRUE(client.Connect(2000));
    // Both lines go out in one write, so the first ReadLn must keep what follows its line end for
    // the second.
    ASSERT_TRUE(client.Write("ok\r\nsecond\r\n"));
    std::string line;
    EXPECT_EQ(client.ReadLn(line, 2000), TTCPReadResult::Done);
    EXPECT_EQ(line, "ok");
    EXPECT_EQ(client.ReadLn(line, 2000), TTCPReadResult::Done);
    EXPECT_EQ(line, "second");
}

TEST(TCPConnection, ReadsTimeOutWithWhatArrived) {
    TEchoServer server;
    TTCPClient client("127.0.0.1", server.Port());
    ASSERT_TRUE(client.Connect(2000));
    ASSERT_TRUE(client.Write("abc"));
    std::string bytes;
    // Five bytes are asked for and three are echoed: the wait runs out, yet the three are handed
    // over.
    EXPECT_EQ(client.ReadBytes(bytes, 5, 300), TTCPReadResult::Timeout);
    EXPECT_EQ(bytes, "abc");
    ASSERT_TRUE(client.Write("no end"));
    std::string line;
    EXPECT_EQ(client.ReadLn(line, 300), TTCPReadResult::Timeout) << "a line without its end";
}

TEST(TCPConnection, ConnectToAPortWithoutListenerIsRefused) {
    TTCPClient client("127.0.0.46", 1024);
    EXPECT_FALSE(client.Connect(2000));
    EXPECT_EQ(client.LastErrno(), ECONNREFUSED);
    EXPECT_FALSE(client.Connected());
}

TEST(TCPServer, CallsConnectThenDisconnectWhenThePeerCloses) {
    TEchoServer server;
    {
        TTCPClient client("127.0.0.1", server.Port());
        ASSERT_TRUE(client.Connect(2000));
        // Connect can succeed while the connection still waits in the listen queue. The client is
        // kept until the server counts it, so that closing it is seen as a disconnect.
        ASSERT_TRUE(WaitUntil([&] { return server.Server().ConnectionCount() == 1; }, 2000));
    }
    EXPECT_TRUE(WaitUntil([&] { return server.Events().size() == 2; }, 2000));
    EXPECT_EQ(server.Events(), (std::vector<std::string>{"connect", "disconnect"}));
}

TEST(TCPServer, HandlerMayStopItsOwnServer) {
    std::atomic<bool> stopped = false;
    std::unique_ptr<TTCPServer> server;
    // The second handler disconnects at once, which brings on the third, and that one stops the
    // server from inside its own callback. The flag is set after Deactivate returns, so a call
    // that waited for its own handler to end would leave it false.
    server = std::make_unique<TTCPServer>(
        TTCPServer::THandlers{[](TTCPConnection&) {}, [](TTCPConnection& c) { c.Disconnect(); },
                              [&](TTCPConnection&) {
                                  server->Deactivate();
                                  stopped = true;
                              }});
    std::string error;
    ASSERT_TRUE(server->Activate("127.0.0.1", 0, error)) << error;
    TTCPClient client("127.0.0.1", server->Port());
    ASSERT_TRUE(client.Connect(2000));
    EXPECT_TRUE(WaitUntil([&] { return stopped.load(); }, 2000));
    EXPECT_FALSE(server->Active());
}
