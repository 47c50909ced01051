#include "ui/FormHistory.h"

#include "base/HexText.h"
#include "firmware/FirmwareClass.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryLocation.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryText.h"
#include "net/NetworkDevice.h"
#include "ui/HistoryTitles.h"
#include "ui/UiText.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QTableWidgetItem* ItemOf(const THistoryColumn& column) {
    auto* item = new QTableWidgetItem;
    // Numbers sort as numbers; a missing one stays empty.
    if (column.Kind == THistoryColumn::TKind::Number && !column.Text.empty())
        item->setData(Qt::DisplayRole, static_cast<qlonglong>(column.Value));
    else
        item->setText(QString::fromStdString(column.Text));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

TFormHistory::TFormHistory(QWidget* owner, std::string databasePath)
    : QDialog(owner), FPath(std::move(databasePath)), FTable(new QTableWidget(this)),
      FAllDevices(new QCheckBox(TUiText::tr("All devices"), this)), FStatus(new QLabel(this)) {
    setObjectName(QStringLiteral("FormHistory"));
    setWindowTitle(TUiText::tr("History"));
    resize(1000, 420);
    FTable->setObjectName(QStringLiteral("HistoryTable"));
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->verticalHeader()->hide();
    FAllDevices->setObjectName(QStringLiteral("cbAllDevices"));
    connect(FAllDevices, &QCheckBox::toggled, this, &TFormHistory::Fill);
    FStatus->setObjectName(QStringLiteral("LabelHistoryStatus"));
    FStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* closeButton = new QPushButton(TUiText::tr("Close"), this);
    closeButton->setObjectName(QStringLiteral("CloseBtn"));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FAllDevices);
    layout->addWidget(FTable, 1);
    layout->addWidget(FStatus);
    layout->addWidget(closeButton, 0, Qt::AlignRight);
}

void TFormHistory::ShowRows(const std::vector<std::string>& devices) {
    FDevices = devices;
    FAllDevices->setEnabled(!devices.empty());
    Fill();
}

void TFormHistory::Fill() {
    THistoryFilter filter;
    if (!FAllDevices->isChecked())
        filter.Devices = FDevices;
    std::vector<THistoryRow> rows;
    QString problem;
    try {
        THistoryDatabase database(FPath, THistoryDatabase::TAccess::Read);
        rows = database.Rows(filter);
    } catch (const THistoryError& e) {
        problem = TUiText::tr("The history cannot be read: %1").arg(QString::fromUtf8(e.what()));
    }
    FTable->setSortingEnabled(false);
    FTable->clear();
    FTable->setRowCount(static_cast<int>(rows.size()));
    const std::vector<THistoryColumn> headings = HistoryColumns(THistoryRow{});
    FTable->setColumnCount(static_cast<int>(headings.size()));
    QStringList titles;
    for (const THistoryColumn& column : headings)
        titles << HistoryTitle(column.Title);
    FTable->setHorizontalHeaderLabels(titles);
    int interrupted = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].State == THistoryState::Interrupted)
            ++interrupted;
        const std::vector<THistoryColumn> columns = HistoryColumns(rows[r]);
        for (std::size_t c = 0; c < columns.size(); ++c)
            FTable->setItem(static_cast<int>(r), static_cast<int>(c), ItemOf(columns[c]));
    }
    FTable->setSortingEnabled(true);
    FTable->resizeColumnsToContents();
    if (problem.isEmpty())
        problem = TUiText::tr("%1 rows, %2 interrupted; ").arg(rows.size()).arg(interrupted);
    FStatus->setText(problem + TUiText::tr("database: %1").arg(QString::fromStdString(FPath)));
}

std::vector<std::string> HistoryDeviceTexts(TPramix_BaseDevice* device) {
    if (device == nullptr)
        return {};
    if (const auto* network = dynamic_cast<const TPramix_NetworkDevice*>(device))
        return {network->IP()};
    const std::int32_t serial = device->GetSerialNumberValue();
    if (serial < 0)
        return {};
    return {IntToHex(static_cast<std::uint32_t>(serial), 8)};
}

std::string WindowHistoryPath(const QString& settingsFolder, const QString& logFolder) {
    return HistoryDatabasePath(TAppFolders{settingsFolder.toStdString(), logFolder.toStdString()},
                               ProcessEnvironment);
}

void AttachHistory(QWidget& owner, QMenu& menu, TPramixFirmwareClass& session,
                   const std::string& databasePath, TLogID log,
                   std::function<void(const std::string&)> warn) {
    session.SetWriteObserver(
        std::make_shared<THistoryRecorder>(databasePath, "window", log, std::move(warn)));
    auto* dialog = new TFormHistory(&owner, databasePath);
    QAction* entry = menu.addAction(TUiText::tr("History..."));
    entry->setObjectName(QStringLiteral("MenuHistory"));
    QObject::connect(entry, &QAction::triggered, dialog, [dialog, &session] {
        dialog->ShowRows(HistoryDeviceTexts(session.Device().get()));
        dialog->exec();
    });
}
