# Writes OUTPUT, a C++ source that defines SystemCodeText() with the bytes of
# the S-record file INPUT. Run at build time: cmake -DINPUT=... -DOUTPUT=... -P
file(READ "${INPUT}" content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by EmbedSystemCode.cmake; do not edit.
#include \"firmware/SystemCode.h\"

namespace {
constexpr char Bytes[] = {${bytes}'\\0'};
} // namespace

std::string_view SystemCodeText() {
    return {Bytes, sizeof(Bytes) - 1};
}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
