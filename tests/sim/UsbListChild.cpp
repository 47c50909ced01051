// A plain libusb program for the tests of pramix-sim's USB mode: prints one
// line per attached device whose strings it can read, "VVVV:PPPP serial
// product". With the argument "reset" it first sends every device a login and
// the reset command on its bulk OUT endpoint and prints the devices it then
// finds, once the list has changed and is not empty (or after at most five
// seconds). With "login" it logs in as user 2 on the first
// device's bulk OUT endpoint 0x02 and prints the answer from bulk IN 0x82 in
// hex. Exits with 1 when libusb cannot start.

#include <libusb.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// The string, or false when it cannot be read (a device leaving the bus).
bool Text(libusb_device_handle* handle, std::uint8_t index, std::string& text) {
    unsigned char bytes[256] = {};
    if (libusb_get_string_descriptor_ascii(handle, index, bytes, sizeof bytes) < 0)
        return false;
    text = reinterpret_cast<const char*>(bytes);
    return true;
}

// Logs in without a user and sends the reset command (each with its count byte).
void SendReset(libusb_device_handle* handle, std::uint16_t product) {
    const unsigned char out = product == 0x0612 ? 0x02 : 0x03;
    unsigned char login[] = {0x01, 0xBE};
    unsigned char reset[] = {0x02, 0x85, 0x50};
    int length = 0;
    if (libusb_claim_interface(handle, 1) != 0)
        return;
    if (libusb_bulk_transfer(handle, out, login, sizeof login, &length, 2000) == 0)
        libusb_bulk_transfer(handle, out, reset, sizeof reset, &length, 2000);
    libusb_release_interface(handle, 1);
}

// The listing; with `reset`, each listed device is reset after it was read.
std::string List(libusb_context* context, bool reset) {
    std::string listing;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        libusb_device_handle* handle = nullptr;
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0 ||
            libusb_open(list[i], &handle) != 0)
            continue;
        std::string serialNumber, product;
        if (Text(handle, descriptor.iSerialNumber, serialNumber) &&
            Text(handle, descriptor.iProduct, product)) {
            char line[600];
            std::snprintf(line, sizeof line, "%04x:%04x %s %s\n", descriptor.idVendor,
                          descriptor.idProduct, serialNumber.c_str(), product.c_str());
            listing += line;
        }
        if (reset)
            SendReset(handle, descriptor.idProduct);
        libusb_close(handle);
    }
    if (count >= 0)
        libusb_free_device_list(list, 1);
    return listing;
}

std::string LoginAnswer(libusb_context* context) {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    libusb_device_handle* handle = nullptr;
    std::string answer;
    if (count > 0 && libusb_open(list[0], &handle) == 0) {
        unsigned char login[] = {0x02, 0xBE, 0x01};
        unsigned char bytes[4096];
        int length = 0;
        if (libusb_claim_interface(handle, 1) == 0 &&
            libusb_bulk_transfer(handle, 0x02, login, sizeof login, &length, 2000) == 0 &&
            libusb_bulk_transfer(handle, 0x82, bytes, sizeof bytes, &length, 2000) == 0) {
            char digits[3];
            for (int i = 0; i < length; ++i) {
                std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
                answer += digits;
            }
            libusb_release_interface(handle, 1);
        }
        libusb_close(handle);
    }
    if (count >= 0)
        libusb_free_device_list(list, 1);
    return answer + "\n";
}

} // namespace

int main(int argc, char** argv) {
    const bool reset = argc > 1 && std::string(argv[1]) == "reset";
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0)
        return 1;
    if (argc > 1 && std::string(argv[1]) == "login") {
        std::fputs(LoginAnswer(context).c_str(), stdout);
        libusb_exit(context);
        return 0;
    }
    std::string listing = List(context, reset);
    if (reset) {
        // libusb learns of devices that come back through hot-plug events.
        const std::string before = listing;
        for (int attempt = 0; attempt < 500 && (listing == before || listing.empty()); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            listing = List(context, false);
        }
    }
    std::fputs(listing.c_str(), stdout);
    libusb_exit(context);
    return 0;
}
