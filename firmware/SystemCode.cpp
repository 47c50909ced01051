/*
 * Splits the embedded routine into lines and recognises the placeholder by the header the file
 * check collects.
 */
#include "firmware/SystemCode.h"

#include "firmware/SRecordFile.h"

std::vector<std::string> SystemCodeLines() {
    return SplitSRecordText(std::string(SystemCodeText()));
}

bool IsSystemCodePlaceholder(const std::vector<std::string>& lines) {
    return CheckSRecordLines(lines).header == SystemCodePlaceholderHeader;
}
