// A file dropped on the main window: one local file while a firmware file is
// asked for becomes the selected file, as one picked with Browse; anything
// else is refused at the drag's entry and changes nothing when dropped.

#include "MainFormCommandProbe.h"
#include "net/SimulatedDevice.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

struct TDropCase {
    const char* Name;
    bool FirmwareTicked;
    // Dropped: "file" the firmware file, "other" a second file, "folder"
    // the files' folder, anything else a URL as written.
    std::vector<std::string> Items;
    bool Chosen;
};

class MainFormFileDropTest : public testing::Test, public TMainFormCommandProbe {
protected:
    void TearDown() override { FForm.reset(); }
};

// Sends the drag's entry and the drop of `data` to the window; whether the
// entry was accepted.
bool DragAndDrop(QWidget& window, const QMimeData& data) {
    const QPointF at(10, 10);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    return enter.isAccepted();
}

} // namespace

TEST_F(MainFormFileDropTest, OneLocalFileDroppedIsChosenAsWithBrowse) {
    const TDropCase cases[] = {
        {"one firmware file", true, {"file"}, true},
        {"no file asked for", false, {"file"}, false},
        {"two files", true, {"file", "other"}, false},
        {"a folder", true, {"folder"}, false},
        {"a file that is not there", true, {"file:///nonexistent/fw.s19"}, false},
        {"a remote file", true, {"http://127.0.0.1/fw.s19"}, false},
        {"no file at all", true, {}, false},
    };
    TRunningSim sim(SimAt("127.0.47.11", TSimPeer::ColdFire));
    StartWindow(RememberedIP("127.0.47.11"));
    ASSERT_TRUE(FForm->Connected()) << Messages();
    TTempDir files;
    const std::string file = files.Write("PLV_dropped.s19", MakeTestApplication(1).Text);
    const std::string other = files.Write("PLV_other.s19", MakeTestApplication(1).Text);
    const std::string before = files.Write("PLV_before.s19", MakeTestApplication(1).Text);
    for (const TDropCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FForm->ChooseFirmwareFile(QString::fromStdString(before));
        Check("cbUpdateFirmware", c.FirmwareTicked);
        QList<QUrl> urls;
        for (const std::string& item : c.Items) {
            if (item == "file" || item == "other")
                urls.push_back(
                    QUrl::fromLocalFile(QString::fromStdString(item == "file" ? file : other)));
            else if (item == "folder")
                urls.push_back(QUrl::fromLocalFile(QString::fromStdString(files.Path())));
            else
                urls.push_back(QUrl(QString::fromStdString(item)));
        }
        QMimeData data;
        data.setUrls(urls);

        const bool accepted = DragAndDrop(*FForm, data);

        EXPECT_EQ(accepted, c.Chosen);
        const std::string selected = c.Chosen ? file : before;
        ASSERT_FALSE(FForm->RecentFiles().empty());
        EXPECT_EQ(FForm->RecentFiles().front(), selected);
        EXPECT_EQ(Control<QComboBox>("FileNameComboBox")->currentText().toStdString(), selected);
        if (c.Chosen) {
            EXPECT_EQ(FForm->FirmwareDirectory().toStdString(), files.Path());
        }
    }
}
