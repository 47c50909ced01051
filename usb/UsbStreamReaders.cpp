/*
 * Chooses the stream reader by peer type: ESP gets the frame reader, and any other type the
 * ColdFire block reader.
 */
#include "usb/UsbColdfireReader.h"
#include "usb/UsbESPReader.h"

TPramix_UsbReaderFactory PramixStreamReaders() {
    return [](TPramix_UsbThread& thread,
              TPramix_PeerType peer) -> std::unique_ptr<TPramix_UsbStreamReader> {
        if (peer == TPramix_PeerType::ptESP)
            return std::make_unique<TPramix_UsbESPReader>(thread);
        return std::make_unique<TPramix_UsbColdfireReader>(thread);
    };
}
