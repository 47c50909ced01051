#pragma once
// The connection threads of the process, one per open physical bulk device.
// The list does not own them: the device objects that use a thread free it
// after taking it out of the list.

#include "usb/UsbThread.h"

#include <mutex>
#include <vector>

class TPramix_UsbThreadList {
public:
    explicit TPramix_UsbThreadList(TPramix_UsbReaderFactory readers);

    // The thread that serves `device`'s physical device, joined as a further
    // user when the device may share it (none when it may not), or a new
    // thread for it, whether or not its open succeeded.
    TPramix_UsbThread* GetThread(TPramix_UsbUser& device, bool isReconnected, bool createSuspended);
    // Whether the thread of `device`'s physical device has its channel open.
    bool CheckThread(TPramix_UsbUser& device);
    // Takes `thread` out of the list without freeing it.
    void Remove(TPramix_UsbThread* thread);
    std::size_t Count() const;
    // Whether `thread` is still listed (its users have not freed it).
    bool Contains(const TPramix_UsbThread* thread) const;

private:
    const TPramix_UsbReaderFactory FReaders;
    mutable std::mutex FLock;
    std::vector<TPramix_UsbThread*> FThreads;
};
