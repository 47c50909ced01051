#pragma once
// A report device over a fake device whose receive buffer the test fills:
// Feed appends bytes as a transport would, Next runs one GetReport call.

#include "FakeDevice.h"

#include "device/ReportDevice.h"

#include <string>
#include <vector>

struct TDecoded {
    Pramix_Result Result;
    std::string Text;
};

class TReportStream {
public:
    TReportStream(TPramix_InterfaceKind kind, TPramix_PeerType peer)
        : Device(Log.ID(), kind, peer), Reports(Device) {}

    void Feed(const std::string& bytes) {
        ASSERT_TRUE(Device.ReceiveBuffer().WriteAnsiString(bytes));
    }
    TDecoded Next() {
        TDecoded decoded{Pramix_No_Err, {}};
        decoded.Result = Reports.GetReport(decoded.Text);
        return decoded;
    }
    // Every non-empty report until the decoder has nothing left (bounded).
    std::vector<TDecoded> All(std::size_t maxCalls = 100000) {
        std::vector<TDecoded> all;
        int idle = 0;
        for (std::size_t call = 0; call < maxCalls && idle < 3; ++call) {
            const std::uint32_t before = Device.ReceiveBuffer().Count();
            TDecoded decoded = Next();
            const bool progress =
                Device.ReceiveBuffer().Count() < before || !Reports.ReportQueue().empty();
            idle = progress ? 0 : idle + 1;
            if (decoded.Result != Pramix_No_Err || !decoded.Text.empty())
                all.push_back(std::move(decoded));
        }
        return all;
    }
    std::uint32_t Held() { return Device.ReceiveBuffer().Count(); }

    TTestLog Log;
    TNiceFakeDevice Device;
    TPramix_ReportDevice Reports;
};
