// The history dialog: the rows of the selected device, or of all devices,
// in a table that sorts by its columns, with the count of interrupted runs.

#include "ui/FormHistory.h"

#include "QtTestEnvironment.h"
#include "common/TempDir.h"
#include "history/HistoryDatabase.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh database file with three rows and a form that was given the file's path.
// The form is constructed as a member, before SetUp writes the rows, so they can reach it only
// afterwards, when a test calls ShowRows. The tests then read the result from the form's child
// widgets, found by object name, and compare whole columns by their headings.
class FormHistoryTest : public testing::Test {
protected:
    void SetUp() override {
        THistoryDatabase database(FPath);
        // 1 and 3: USB 00ABCDEF; 2: network 127.0.0.9, left open by a
        // process that is gone.
        const struct {
            std::int32_t serial;
            const char* address;
            std::int64_t startMs;
            bool done;
        } rows[] = {{0x00ABCDEF, "", 1000000, true},
                    {-1, "127.0.0.9", 2000000, false},
                    {0x00ABCDEF, "", 3000000, true}};
        // The order of insertion matters: the tests expect the rows to be numbered 1, 2 and 3 in
        // the column "No.".
        for (const auto& r : rows) {
            THistoryRow row;
            row.FrontEnd = "window";
            // Row 2 carries the identity {0, 0} instead of this process and is never completed
            // below; together this is what the dialog is expected to show as "interrupted".
            row.Process = r.done ? OwnProcess() : TProcessIdentity{0, 0};
            row.Outcome.SerialNumber = r.serial;
            row.Outcome.Address = r.address;
            row.Outcome.StartMs = r.startMs;
            row.Outcome.EndMs = r.startMs + 1;
            const std::int64_t id = database.Begin(row);
            if (r.done)
                database.Complete(id, row.Outcome);
        }
    }

    // The object names here must match those set in the form, since findChild returns null for an
    // unknown name.
    QTableWidget* Table() { return FForm.findChild<QTableWidget*>(QStringLiteral("HistoryTable")); }
    QCheckBox* AllDevices() { return FForm.findChild<QCheckBox*>(QStringLiteral("cbAllDevices")); }
    // The texts of column `title`, top to bottom.
    QStringList ColumnTexts(const QString& title) {
        QTableWidget* table = Table();
        for (int c = 0; c < table->columnCount(); ++c) {
            if (table->horizontalHeaderItem(c)->text() != title)
                continue;
            QStringList texts;
            for (int r = 0; r < table->rowCount(); ++r)
                texts << table->item(r, c)->text();
            return texts;
        }
        // An unknown heading gives an empty list, so the caller's comparison fails with a readable
        // difference.
        return {};
    }
    int Column(const QString& title) {
        for (int c = 0; c < Table()->columnCount(); ++c)
            if (Table()->horizontalHeaderItem(c)->text() == title)
                return c;
        return -1;
    }

    // These three members depend on their order: the path is made from the directory and the form
    // from the path. Destruction runs in reverse, so the form is gone before the directory.
    TTempDir FDir;
    const std::string FPath = FDir.File("history.sqlite");
    TFormHistory FForm{nullptr, FPath};
};

TEST_F(FormHistoryTest, ShowsTheSelectedDevicesRowsNewestFirst) {
    FForm.ShowRows({"00ABCDEF"});
    // Row 3 started at 3000000 ms and row 1 at 1000000 ms, so 3 comes first; row 2 belongs to the
    // network device and is left out.
    EXPECT_EQ(ColumnTexts(QStringLiteral("No.")), (QStringList{"3", "1"}));
    EXPECT_EQ(ColumnTexts(QStringLiteral("Serial number")), (QStringList{"00ABCDEF", "00ABCDEF"}));
    EXPECT_TRUE(Table()->isSortingEnabled());
}

TEST_F(FormHistoryTest, AllDevicesShowsEveryRowAndCountsTheInterruptedOne) {
    FForm.ShowRows({"00ABCDEF"});
    // Ticking the box must refill the table by itself, as ShowRows is not called again.
    AllDevices()->setChecked(true);
    EXPECT_EQ(ColumnTexts(QStringLiteral("No.")), (QStringList{"3", "2", "1"}));
    EXPECT_EQ(ColumnTexts(QStringLiteral("State")), (QStringList{"done", "interrupted", "done"}));
    const QString status = FForm.findChild<QLabel*>(QStringLiteral("LabelHistoryStatus"))->text();
    EXPECT_TRUE(status.startsWith(QStringLiteral("3 rows, 1 interrupted"))) << status.toStdString();
}

TEST_F(FormHistoryTest, WithoutASelectedDeviceEveryRowIsShown) {
    FForm.ShowRows({});
    EXPECT_EQ(Table()->rowCount(), 3);
    // With no device to narrow the list to, the choice is fixed and the box is disabled.
    EXPECT_FALSE(AllDevices()->isEnabled());
}

TEST_F(FormHistoryTest, TheHeaderSortsTheTable) {
    FForm.ShowRows({});
    // What a click on the heading does.
    Table()->horizontalHeader()->setSortIndicator(Column(QStringLiteral("No.")),
                                                  Qt::AscendingOrder);
    // The order is the reverse of the newest-first order that the dialog starts with, so the
    // change proves that the heading sorted the rows.
    EXPECT_EQ(ColumnTexts(QStringLiteral("No.")), (QStringList{"1", "2", "3"}));
}

} // namespace
