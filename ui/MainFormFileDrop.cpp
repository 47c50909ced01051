// A firmware file dropped on the main window is chosen as one picked in the
// open dialog: only while the window asks for a file, and only one local file.

#include "ui/MainForm.h"
#include "ui/MainFormControls.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace {

// The one existing local file that `data` carries; empty for anything else.
QString DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) {
        return {};
    }
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile()) {
        return {};
    }
    const QFileInfo info(url.toLocalFile());
    return info.isFile() ? info.absoluteFilePath() : QString();
}

} // namespace

bool TMainForm::TakesDroppedFile(const QMimeData* data) const {
    return FUi.BrowseBtn->isEnabled() && !DroppedFile(data).isEmpty();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (TakesDroppedFile(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void TMainForm::dropEvent(QDropEvent* event) {
    if (!TakesDroppedFile(event->mimeData())) {
        return;
    }
    event->acceptProposedAction();
    ChooseFirmwareFile(DroppedFile(event->mimeData()));
}
