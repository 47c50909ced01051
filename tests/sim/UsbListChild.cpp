// A plain libusb program for the tests of pramix-sim's USB mode: prints one
// line per attached device, "VVVV:PPPP serial product", and exits with 1 when
// libusb cannot start.

#include <libusb.h>

#include <cstdio>
#include <string>

namespace {

std::string Text(libusb_device_handle* handle, std::uint8_t index) {
    unsigned char text[256] = {};
    if (index == 0 || libusb_get_string_descriptor_ascii(handle, index, text, sizeof text) < 0)
        return "-";
    return reinterpret_cast<const char*>(text);
}

} // namespace

int main() {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0)
        return 1;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        libusb_device_handle* handle = nullptr;
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0 ||
            libusb_open(list[i], &handle) != 0)
            continue;
        std::printf("%04x:%04x %s %s\n", descriptor.idVendor, descriptor.idProduct,
                    Text(handle, descriptor.iSerialNumber).c_str(),
                    Text(handle, descriptor.iProduct).c_str());
        libusb_close(handle);
    }
    if (count >= 0)
        libusb_free_device_list(list, 1);
    libusb_exit(context);
    return 0;
}
