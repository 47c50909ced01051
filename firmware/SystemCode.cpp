#include "firmware/SystemCode.h"

#include "firmware/SRecordFile.h"

std::vector<std::string> SystemCodeLines() {
    return SplitSRecordText(std::string(SystemCodeText()));
}

bool IsSystemCodePlaceholder(const std::vector<std::string>& lines) {
    return CheckSRecordLines(lines).header == SystemCodePlaceholderHeader;
}

std::string SystemCodeVersionLine() {
    if (IsSystemCodePlaceholder(SystemCodeLines()))
        return "flash-programming routine: placeholder (built without PRAMIX_SYSTEM_CODE_FILE): "
               "this build cannot update ColdFire devices";
    return "flash-programming routine: the maker's, embedded at build time";
}
