#pragma once
// One reader of the stream that a device sends over its bulk channel (the
// ColdFire block stream or the ESP frame stream). The connection thread owns
// one reader per stream kind and calls the one of its owner's peer type.

#include "device/PramixEnums.h"

#include <functional>
#include <memory>

class TPramix_UsbThread;

class TPramix_UsbStreamReader {
public:
    virtual ~TPramix_UsbStreamReader() = default;
    // One read step on the thread's channel; true when it handled data.
    virtual bool ReadStep() = 0;
};

// Makes the reader of `peer`'s stream for `thread`.
using TPramix_UsbReaderFactory = std::function<std::unique_ptr<TPramix_UsbStreamReader>(
    TPramix_UsbThread& thread, TPramix_PeerType peer)>;

// The readers of the two streams: ReadCDCBlock for ColdFire devices, ReadESP
// for ESP devices.
TPramix_UsbReaderFactory PramixStreamReaders();
