// The ESP branch of the firmware update: the session's members of it, and the
// way from the update's steps to the session's primitives.

#include "firmware/ESPReadyWait.h"
#include "firmware/ESPUpdate.h"
#include "firmware/FirmwareClass.h"
#include "firmware/SessionLog.h"

#include "base/NumberFormat.h"
#include "device/ReportDevice.h"
#include "net/NetBlockTransfer.h"
#include "net/NetworkDevice.h"

class TPramixESPSessionAdapter : public TPramixESPUpdateSession {
public:
    explicit TPramixESPSessionAdapter(TPramixFirmwareClass& session) : FSession(session) {}

    TLogID LogId() const override { return FSession.FLogId; }
    void Message(const std::string& text, TMessageKind kind) override {
        FSession.Message(text, kind);
    }
    void Progress(TProgressKind kind, std::int32_t value, const std::string& text) override {
        FSession.Progress(kind, value, text);
    }
    void Separator() override { FSession.Separator(); }
    bool Canceled() const override { return FSession.CancelPending(); }
    void ProgrammingStarts() override { FSession.FProgrammingStarted = true; }
    std::int32_t WriteDevice(TPramix_BaseDevice& device, const std::string& command) override {
        return FSession.WriteDevice(device, command);
    }
    Pramix_Result GetReportLine(std::string& line) override { return FSession.GetReportLine(line); }
    void EndReports() override { FSession.FReportDevice.reset(); }
    std::int32_t FirmwareVersion() const override { return FSession.FFirmwareVersion; }
    void SetBytesTransmitted(std::uint32_t count) override { FSession.FBytesTransmitted = count; }
    std::uint64_t TickCount() override { return FSession.FEnvironment->TickCount(); }
    void Sleep(std::uint32_t ms) override { FSession.Sleep(ms); }

private:
    TPramixFirmwareClass& FSession;
};

// Runs only the Transmit step of the update, whereas DoUpdateESP starts the whole sequence through
// Run. Both return the step's result code unchanged.
std::int32_t TPramixFirmwareClass::TransmitESPCode(TPramix_BaseDevice& device,
                                                   const std::string& fileName) {
    TPramixESPSessionAdapter session(*this);
    return TPramixESPUpdate(session, device).Transmit(fileName);
}

std::int32_t TPramixFirmwareClass::WaitESPReady(TPramix_BaseDevice& device) {
    TPramixESPSessionAdapter session(*this);
    return TPramixESPReadyWait(session, device).Run();
}

std::int32_t TPramixFirmwareClass::DoUpdateESP(TPramix_BaseDevice& device,
                                               const std::string& fileName) {
    const TPramixESPImage image = LoadESPImage(fileName);
    if (image.Result != PramixFW::NoError) {
        LogError(FLogId, SessionLogPrefix + "DoUpdateESP " + image.Error);
        Message(image.Error, mkErrorBox);
        return image.Result;
    }
    return DoUpdateESP(device, image);
}

std::int32_t TPramixFirmwareClass::DoUpdateESP(TPramix_BaseDevice& device,
                                               const TPramixESPImage& image) {
    TPramixESPSessionAdapter session(*this);
    return TPramixESPUpdate(session, device).Run(image);
}

std::int32_t TPramixFirmwareClass::CheckESPImage(const std::string& fileName) {
    TPramixESPImage image;
    return CheckESPImage(fileName, image);
}

std::int32_t TPramixFirmwareClass::CheckESPImage(const std::string& fileName,
                                                 TPramixESPImage& image) {
    const auto refuse = [&](const std::string& text, std::int32_t result) {
        LogError(FLogId, SessionLogPrefix + "CheckESPImage " + text);
        Message(text, mkErrorBox);
        image.Bytes.clear();
        return result;
    };
    image = LoadESPImage(fileName, [this] { return CancelRequested(); });
    if (image.Result != PramixFW::NoError)
        return refuse(image.Error, image.Result);
    const std::size_t size = image.Bytes.size();
    const bool network = AsNetwork(FDevice.get()) != nullptr;
    if (network && size > static_cast<std::size_t>(TPramix_NetBlockTransfer::MaxBlockLength))
        return refuse("Not a firmware image for a network device: " + fileName +
                          " is larger than one block transfer (" +
                          FormatByteSize(TPramix_NetBlockTransfer::MaxBlockLength) + ")",
                      PramixFW::InvalidParameter);
    const std::string contents = ESPImageContentsText(image);
    if (!image.Encrypted && !image.Inspection.Ok()) {
        const std::string text = "Not an ESP application image: " + fileName + ": " + contents;
        if (!FForce)
            return refuse(text + ". It is sent only when forced.", PramixFW::NotAFirmwareFile);
        Log(FLogId, SessionLogPrefix + "CheckESPImage " + text + " -> forced");
        Message(text + ". Forced: it is sent as it is.", mkInfo);
    } else {
        Log(FLogId, SessionLogPrefix + "CheckESPImage " + contents);
        Message(contents, mkInfo);
    }
    // What the transfer will send.
    const std::size_t chunk = network ? TPramixESPUpdate::NetworkChunk : TPramixESPUpdate::UsbChunk;
    const std::string text = "Firmware image " + fileName + ": " + std::to_string(size) +
                             " bytes, " + (image.Encrypted ? "encrypted" : "plain") + ", " +
                             (network ? "one block transfer in " : "") +
                             std::to_string((size + chunk - 1) / chunk) + " pieces of up to " +
                             std::to_string(chunk) + " bytes";
    Log(FLogId, SessionLogPrefix + "CheckESPImage " + text);
    Message(text, mkInfo);
    return PramixFW::NoError;
}

bool TPramixFirmwareClass::ESPImageUnchanged(const TPramixESPImage& image) {
    if (FForce || image.Encrypted || !ESPImageCarriesVersion(image.Inspection, FFirmwareVersion))
        return false;
    const std::string& version = image.Inspection.Description.Version;
    Log(FLogId, SessionLogPrefix + "DoUpdate image version " + version + " = device firmware " +
                    std::to_string(FFirmwareVersion) + " -> unchanged");
    Message("The device already runs firmware " + FFirmwareText + ", the version of this image (" +
                version + "): nothing was written",
            mkInfo);
    return true;
}
