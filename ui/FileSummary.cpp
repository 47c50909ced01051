#include "ui/FileSummary.h"

#include "base/HexText.h"
#include "base/NumberFormat.h"
#include "base/TextHelpers.h"
#include "ui/MessageTexts.h"
#include "ui/UiText.h"

#include <QLocale>
#include <QStringList>

namespace {

// Ranges shown in the line; the tooltip lists all of them.
constexpr std::size_t RangesInLine = 2;

const QString Separator = QStringLiteral(" \u00B7 ");

QString Hex(std::uint64_t value, int digits) {
    return QStringLiteral("0x") + QString::fromStdString(IntToHex(value, digits));
}

QString Printable(const std::string& bytes) {
    return QString::fromStdString(PrintableText(bytes));
}

QString Size(std::uint64_t size) {
    return QString::fromStdString(FormatByteSize(static_cast<std::int64_t>(size)));
}

QString ExactSize(std::uint64_t size) {
    if (size < 1024) {
        return Size(size);
    }
    return TUiText::tr("%1 (%2 bytes)")
        .arg(Size(size), QLocale().toString(static_cast<qulonglong>(size)));
}

QString Range(const TSRecordRange& range) {
    return Hex(range.first, 8) + QStringLiteral("-") + Hex(range.last, 8);
}

QString YesNo(bool yes) {
    return yes ? TUiText::tr("yes") : TUiText::tr("no");
}

QString Fits(const std::string& fits) {
    if (fits == "application") {
        return TUiText::tr("fits the application");
    }
    if (fits == "bootloader") {
        return TUiText::tr("fits the bootloader");
    }
    return TUiText::tr("fits neither the application nor the bootloader");
}

QString KindName(TFirmwareFileKind kind) {
    switch (kind) {
    case TFirmwareFileKind::SRecord:
        return TUiText::tr("S-record file");
    case TFirmwareFileKind::ESPImage:
        return TUiText::tr("ESP application image");
    case TFirmwareFileKind::EncryptedESPImage:
        return TUiText::tr("Encrypted ESP image");
    case TFirmwareFileKind::Unread:
    case TFirmwareFileKind::Unknown:
        break;
    }
    return TUiText::tr("Unknown file");
}

void SRecordTexts(const TFirmwareInspection& inspection, TFileSummaryTexts& texts,
                  QStringList& details) {
    const TSRecordFileSummary& s = inspection.SRecord;
    QStringList ranges;
    for (const TSRecordRange& range : s.ranges) {
        ranges.push_back(Range(range));
    }
    QString shown = QStringList(ranges.mid(0, RangesInLine)).join(QStringLiteral(", "));
    if (s.ranges.size() > RangesInLine) {
        shown = TUiText::tr("%1 and %2 more")
                    .arg(shown)
                    .arg(static_cast<qulonglong>(s.ranges.size() - RangesInLine));
    }
    texts.Line += Separator + shown + Separator + Fits(inspection.Fits);
    details.push_back(TUiText::tr("Records: %1 (%2 of data)")
                          .arg(static_cast<qulonglong>(s.dataRecords))
                          .arg(Size(s.dataBytes)));
    details.push_back(TUiText::tr("Address ranges: %1").arg(ranges.join(QStringLiteral(", "))));
    details.push_back(TUiText::tr("Header (S0): %1").arg(Printable(s.header)));
    details.push_back(
        TUiText::tr("Configuration block data: %1").arg(YesNo(inspection.ConfigurationBlock)));
    details.push_back(TUiText::tr("Range: %1").arg(Fits(inspection.Fits)));
    if (s.startAddress) {
        details.push_back(TUiText::tr("Start address: %1").arg(Hex(*s.startAddress, 8)));
    }
}

void ESPTexts(const TESPAppImageInfo& esp, TFileSummaryTexts& texts, QStringList& details) {
    const TESPAppDescription& d = esp.Description;
    if (d.Present) {
        texts.Line +=
            Separator + TUiText::tr("%1 version %2 of %3")
                            .arg(Printable(d.ProjectName), Printable(d.Version), Printable(d.Date));
    } else {
        texts.Line += Separator + TUiText::tr("no application description");
    }
    const QString chip =
        esp.ChipName.empty() ? TUiText::tr("unknown chip") : QString::fromStdString(esp.ChipName);
    details.push_back(TUiText::tr("Chip: %1 (%2), revision %3 or later")
                          .arg(chip, Hex(esp.ChipId, 4))
                          .arg(esp.MinChipRevision));
    details.push_back(TUiText::tr("Entry address: %1").arg(Hex(esp.EntryAddress, 8)));
    details.push_back(TUiText::tr("Flash mode %1, speed and size %2")
                          .arg(esp.FlashMode)
                          .arg(Hex(esp.FlashSpeedAndSize, 2)));
    details.push_back(TUiText::tr("Segments: %1").arg(esp.SegmentCount));
    for (const TESPSegment& segment : esp.Segments) {
        details.push_back(TUiText::tr("  %1, %2 bytes at file offset %3")
                              .arg(Hex(segment.LoadAddress, 8))
                              .arg(segment.Length)
                              .arg(Hex(segment.FileOffset, 6)));
    }
    details.push_back(TUiText::tr("Checksum: %1, SHA-256 appended: %2")
                          .arg(Hex(esp.Checksum, 2), YesNo(esp.HashAppended)));
    details.push_back(TUiText::tr("Image length: %1, bytes after it: %2")
                          .arg(static_cast<qulonglong>(esp.ImageLength))
                          .arg(static_cast<qulonglong>(esp.Trailing)));
    if (d.Present) {
        details.push_back(TUiText::tr("Project: %1, version %2")
                              .arg(Printable(d.ProjectName), Printable(d.Version)));
        details.push_back(TUiText::tr("Built: %1 %2 with IDF %3, secure version %4")
                              .arg(Printable(d.Date), Printable(d.Time), Printable(d.IdfVersion))
                              .arg(d.SecureVersion));
    }
}

} // namespace

QString FileSummaryReadingText() {
    return TUiText::tr("Reading the file…");
}

TFileSummaryTexts FileSummaryTexts(const TFirmwareInspection& inspection) {
    TFileSummaryTexts texts;
    const bool read = inspection.Kind != TFirmwareFileKind::Unread;
    if (read) {
        texts.Sha256 = TUiText::tr("SHA-256: %1").arg(QString::fromStdString(inspection.Sha256));
    }
    if (!inspection.Ok()) {
        // The reason, in the words the message list would use.
        texts.Line = TranslatedMessage(inspection.Error);
        texts.Details = texts.Line;
        if (read) {
            texts.Details += QLatin1Char('\n') +
                             TUiText::tr("Size: %1").arg(ExactSize(inspection.Size)) +
                             QLatin1Char('\n') + texts.Sha256;
        }
        return texts;
    }
    texts.Line = KindName(inspection.Kind) + Separator + Size(inspection.Size);
    QStringList details{KindName(inspection.Kind),
                        TUiText::tr("Size: %1").arg(ExactSize(inspection.Size)), texts.Sha256};
    if (inspection.Kind == TFirmwareFileKind::SRecord) {
        SRecordTexts(inspection, texts, details);
    } else if (inspection.Kind == TFirmwareFileKind::ESPImage) {
        ESPTexts(inspection.ESP, texts, details);
    } else if (inspection.Kind == TFirmwareFileKind::EncryptedESPImage) {
        texts.Line += Separator + TUiText::tr("encrypted: only its size can be checked");
    }
    texts.Details = details.join(QLatin1Char('\n'));
    return texts;
}
