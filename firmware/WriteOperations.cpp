// The write operations of the session as the front ends call them: each one
// recorded in the outcome record from its start to its end.

#include "firmware/FirmwareClass.h"
#include "firmware/WriteRecorder.h"

std::int32_t TPramixFirmwareClass::DoUpdate(const std::string& fileName, bool updateBootloader,
                                            std::int32_t resetSerialNumber) {
    TWriteRecorder record(*this, TWriteOperation::Update, fileName);
    return record.Complete(UpdateOperation(fileName, updateBootloader, resetSerialNumber));
}

std::int32_t TPramixFirmwareClass::SetFlashVariables(bool resetAfter,
                                                     const TPramix_FlashVariables& record) {
    TWriteRecorder recorder(*this, TWriteOperation::Config);
    return recorder.Complete(ConfigWriteOperation(resetAfter, record));
}

std::int32_t TPramixFirmwareClass::SwitchFactoryPartition() {
    TWriteRecorder record(*this, TWriteOperation::Factory);
    return record.Complete(FactorySwitchOperation());
}

std::int32_t TPramixFirmwareClass::DoReset(std::int32_t expectedSerialNumber,
                                           bool alternativeReset) {
    TWriteRecorder record(*this, TWriteOperation::Reset);
    return record.Complete(ResetOperation(expectedSerialNumber, alternativeReset));
}
