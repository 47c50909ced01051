// The summary of the selected firmware file under its name: whenever the file
// box shows another file (picked with Browse, dropped, chosen from the recent
// files, or the first recent file at start-up), the file is read on a thread
// of its own and what the tool knows of it is shown: its kind, size and
// SHA-256 and what it programs, or why it is refused.

#include "ui/MainForm.h"

#include "base/LogUnit.h"
#include "ui/FileInspector.h"
#include "ui/FileSummary.h"

#include <QComboBox>
#include <QLabel>

void TMainForm::WireFileSummary() {
    FFileInspector = new TFileInspector(
        this, [this](const QString& file, const TFirmwareInspection& inspection) {
            ShowFileSummary(file, inspection);
        });
    connect(FUi.FileNameComboBox, &QComboBox::currentTextChanged, this,
            &TMainForm::InspectSelectedFile);
    // The file the box shows from the settings.
    InspectSelectedFile();
}

bool TMainForm::FileInspectionRunning() const {
    return FFileInspector->Busy();
}

void TMainForm::InspectSelectedFile() {
    const QString file = FUi.FileNameComboBox->currentText();
    FUi.LabelFileSha256->clear();
    FUi.LabelFileSummary->setToolTip({});
    if (file.isEmpty()) {
        FFileInspector->Stop();
        FUi.LabelFileSummary->clear();
        return;
    }
    FUi.LabelFileSummary->setText(FileSummaryReadingText());
    FFileInspector->Inspect(file);
}

void TMainForm::ShowFileSummary(const QString& file, const TFirmwareInspection& inspection) {
    Log(FMainLog, "TMainForm.ShowFileSummary " + file.toStdString() +
                      " result=" + std::to_string(inspection.Result) +
                      (inspection.Ok() ? "" : " " + inspection.Error));
    const TFileSummaryTexts texts = FileSummaryTexts(inspection);
    FUi.LabelFileSummary->setText(texts.Line);
    FUi.LabelFileSummary->setToolTip(texts.Details);
    FUi.LabelFileSha256->setText(texts.Sha256);
    FUi.LabelFileSha256->setToolTip(texts.Details);
}
