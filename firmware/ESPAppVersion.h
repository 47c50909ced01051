#pragma once
// The application version that a plain ESP application image names in its
// application description (the first 256 bytes of its first segment, marked
// by the word 0xABCD5432): what the device reports once it runs the image.

#include <string>

// The version text, "" when `image` is no application image with a
// description (an encrypted image, another layout) or the text is not
// printable.
std::string ESPAppVersion(const std::string& image);
