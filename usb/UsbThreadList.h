#pragma once
// The connection threads of the process, one per open physical bulk device.
// The list shares them with the device objects that use them; the owner of a
// thread stops it and takes it out of the list. A thread that was freed and
// a new one are never taken for one: an address is not reused while anyone
// still refers to the thread.

#include "usb/UsbThread.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class TPramix_UsbThreadList {
public:
    explicit TPramix_UsbThreadList(TPramix_UsbReaderFactory readers);

    // The thread that serves `device`'s physical device, joined as a further
    // user when the device may share it (none when it may not), or a new
    // thread for it, whether or not its open succeeded.
    std::shared_ptr<TPramix_UsbThread> GetThread(TPramix_UsbUser& device, bool isReconnected,
                                                 bool createSuspended);
    // Whether the thread of `device`'s physical device has its channel open.
    bool CheckThread(TPramix_UsbUser& device);
    // Takes `thread` out of the list without freeing it.
    void Remove(const TPramix_UsbThread* thread);
    std::size_t Count() const;
    // Whether a thread serves, or is opening, `device`'s physical device.
    bool Serves(const TPramix_UsbUser& device) const;
    // Whether `thread` is still listed (its users have not freed it).
    bool Contains(const TPramix_UsbThread* thread) const;

private:
    // Lists `thread` (none when its creation failed) and lets the callers
    // waiting for `device`'s open go on.
    void EndOpening(const TPramix_UsbUser& device,
                    const std::shared_ptr<TPramix_UsbThread>& thread);

    const TPramix_UsbReaderFactory FReaders;
    mutable std::mutex FLock;
    std::vector<std::shared_ptr<TPramix_UsbThread>> FThreads;
    // Devices whose new thread is opening them, outside the lock.
    std::vector<const TPramix_UsbUser*> FOpening;
    std::condition_variable FOpenDone;
};
