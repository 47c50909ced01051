/*
 * Judges the record's serial number first and looks at the device's own number only when the
 * record's is unusable. The result carries the verdict and its texts.
 */
#include "firmware/SerialNumberCheck.h"

#include "base/HexText.h"

bool IsUsableSerialNumber(std::uint32_t serialNumber, bool coldFire) {
    return coldFire ? serialNumber != 0xFFFFFFFFU : serialNumber != 0;
}

TSerialNumberCheck CheckSerialNumberRule(std::uint32_t recordSerial, std::uint32_t deviceSerial,
                                         bool coldFire, bool serialChangeRequested) {
    TSerialNumberCheck check;
    // A usable record number passes whatever the device reports, and the verdict keeps its default
    // Ok.
    if (IsUsableSerialNumber(recordSerial, coldFire)) {
        check.LogText = "TMainForm.CheckSerialNumber: ok";
        return check;
    }
    // With coldFire set, record FFFFFFFF and device 00001234 give Ignore, but Refuse if a serial
    // change is requested.
    if (!IsUsableSerialNumber(deviceSerial, coldFire) || serialChangeRequested) {
        check.Verdict = ESerialNumberVerdict::Refuse;
        check.Message =
            "Can't continue without unique serial number (" + IntToHex(recordSerial, 8) + ").";
        check.LogText = check.Message;
        return check;
    }
    check.Verdict = ESerialNumberVerdict::Ignore;
    check.LogText = "TMainForm.CheckSerialNumber: Device " + IntToHex(deviceSerial, 8) +
                    " ist eindeutig" + " konfiguriert" + IntToHex(recordSerial, 8) +
                    " wird ignoriert";
    return check;
}
