/*
 * Shares connection threads between device users and creates one when no live thread fits.
 * GetThread decides under FLock whether to wait, join or refuse, then marks the device in FOpening
 * and builds the thread unlocked. EndOpening retakes the lock to turn that mark into a listed
 * thread.
 */
#include "usb/UsbThreadList.h"

#include <algorithm>

TPramix_UsbThreadList::TPramix_UsbThreadList(TPramix_UsbReaderFactory readers)
    : FReaders(std::move(readers)) {}

std::shared_ptr<TPramix_UsbThread> TPramix_UsbThreadList::GetThread(TPramix_UsbUser& device,
                                                                    bool isReconnected,
                                                                    bool createSuspended) {
    // A unique_lock is needed because both the wait and the early unlock before construction
    // release it.
    std::unique_lock guard(FLock);
    // A second user of a physical device being opened waits for that open
    // and then joins its thread; other devices do not wait.
    FOpenDone.wait(guard, [&] {
        return std::none_of(FOpening.begin(), FOpening.end(), [&](const TPramix_UsbUser* opening) {
            return opening->Identity().IsSameDevice(device.Identity());
        });
    });
    for (const auto& thread : FThreads) {
        // A terminated thread can stay listed until Remove, so it is passed over and a fresh one
        // may be created beside it.
        if (thread->Terminated() || !thread->HasDevice(device))
            continue;
        if (!device.MultiUSB())
            return nullptr; // the device is in use
        thread->AddDevice(device);
        return thread;
    }
    // The new thread opens its device, which takes a while: outside the lock.
    FOpening.push_back(&device);
    guard.unlock();
    std::shared_ptr<TPramix_UsbThread> thread;
    try {
        thread =
            std::make_shared<TPramix_UsbThread>(device, isReconnected, createSuspended, FReaders);
    } catch (...) {
        // Without this, the mark would remain and later callers for the device would wait forever.
        EndOpening(device, nullptr);
        throw;
    }
    EndOpening(device, thread);
    return thread;
}

void TPramix_UsbThreadList::EndOpening(const TPramix_UsbUser& device,
                                       const std::shared_ptr<TPramix_UsbThread>& thread) {
    {
        // Unmarking and listing share one lock hold; a gap between them would let a waiter start a
        // second thread.
        std::lock_guard guard(FLock);
        std::erase(FOpening, &device);
        if (thread)
            FThreads.push_back(thread);
    }
    // Waiters for different devices share this condition, so all wake and recheck their own.
    FOpenDone.notify_all();
}

bool TPramix_UsbThreadList::CheckThread(TPramix_UsbUser& device) {
    std::lock_guard guard(FLock);
    for (const auto& thread : FThreads) {
        if (thread->HasDevice(device)) {
            Log(device.LogID(), "TPramix_UsbThreadList.CheckThread HasDevice");
            return thread->GetUSBOpened();
        }
    }
    return false;
}

void TPramix_UsbThreadList::Remove(const TPramix_UsbThread* thread) {
    std::lock_guard guard(FLock);
    std::erase_if(FThreads, [thread](const auto& listed) { return listed.get() == thread; });
}

std::size_t TPramix_UsbThreadList::Count() const {
    std::lock_guard guard(FLock);
    return FThreads.size();
}

bool TPramix_UsbThreadList::Serves(const TPramix_UsbUser& device) const {
    // The owner may be null, which counts as no match.
    const auto same = [&](const TPramix_UsbUser* user) {
        return user != nullptr && user->Identity().IsSameDevice(device.Identity());
    };
    std::lock_guard guard(FLock);
    return std::any_of(FOpening.begin(), FOpening.end(), same) ||
           std::any_of(FThreads.begin(), FThreads.end(),
                       [&](const auto& thread) { return same(thread->Owner()); });
}

bool TPramix_UsbThreadList::Contains(const TPramix_UsbThread* thread) const {
    std::lock_guard guard(FLock);
    return std::any_of(FThreads.begin(), FThreads.end(),
                       [thread](const auto& listed) { return listed.get() == thread; });
}
