#pragma once
// The device's own address as the window shows it: ESP devices report it as
// eight hexadecimal digits of the value with the first octet in the lowest
// byte; the window shows every address dotted. Plain text, no Qt.

#include <string>

// "0501007F" (optionally after "IP:") becomes "127.0.1.5"; any other text
// comes back as it is.
std::string DottedDeviceAddress(const std::string& text);

// A version line ("... / HW: 240101.01 / IP: 014D007F") with the address
// after its " / IP: " dotted; any other text comes back as it is.
std::string WithDottedDeviceAddress(const std::string& text);
