#include "firmware/WriteOutcome.h"

const char* OperationName(TWriteOperation operation) {
    switch (operation) {
    case TWriteOperation::Update:
        return "update";
    case TWriteOperation::Config:
        return "config";
    case TWriteOperation::Factory:
        return "factory";
    case TWriteOperation::Reset:
        return "reset";
    }
    return "";
}

const char* VerificationName(TVerification verification) {
    switch (verification) {
    case TVerification::None:
        return "";
    case TVerification::ReadBack:
        return "read back";
    case TVerification::Version:
        return "version";
    case TVerification::Off:
        return "off";
    case TVerification::NotPossible:
        return "not possible";
    }
    return "";
}
