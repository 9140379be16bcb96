/*
 * Pastes pictures and copied files into a media drop zone and checks what its import callback
 * receives, where the keyboard focus goes and which clipboard format is taken. The zone tests
 * bring a zone under the pointer or into the focus, paste by Ctrl+V or by a direct call, and read
 * the delivered file with its ownership flag. The first test goes on to hand that file to the
 * background model, following a paste from the clipboard to the stored background. The last test
 * leaves the widget out and asks the payload reader directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QEnterEvent>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <optional>
#include <regex>

#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Background/WorkspaceMediaDropZone.h"
#include "Mirel/Workspace/Background/WorkspaceMediaPastePayload.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;
using Kind = scene::SceneBackgroundMediaKind;
using testing::BackgroundTestWorkspace;
using testing::waitUntil;

// Encodes a 24 by 16 picture of one colour in memory. A format Qt has no writer for gives an empty
// array, so the TIFF row of the format test needs TIFF support in Qt.
QByteArray encodedImage(const char* format, QColor colour = Qt::red) {
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The latest call of the import callback. A true flag means the file is a staged copy that the
// receiver has to delete; false means it is the person's own file and must stay.
struct Delivery {
    fs::path file;
    bool removesSourceWhenFinished = false;
};

// A drop zone over which the pointer rests, recording what it imports.
struct HoveredZone {
    explicit HoveredZone(std::set<Kind> kinds) {
        WorkspaceMediaDropZone::Options options;
        options.acceptedKinds = std::move(kinds);
        options.titleKey = "workspace.background.image.source";
        // The callback writes through this pointer, so a HoveredZone has to stay where it was
        // built; a moved one would still record into the old object.
        options.onImport = [this](const fs::path& file, bool owned) {
            delivery = Delivery{file, owned};
        };
        zone = std::make_unique<WorkspaceMediaDropZone>(std::move(options));
        zone->resize(260, 120);
        zone->show();
        // The enter event is sent by hand, so the zone counts as hovered wherever the real pointer
        // is.
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
        QApplication::sendEvent(zone.get(), &enter);
    }
    std::unique_ptr<WorkspaceMediaDropZone> zone;
    // Empty until something is imported, which is how the refusal checks know that the callback
    // did not run.
    std::optional<Delivery> delivery;
};

TEST(WorkspaceMediaPasteTest, PastedImageBytesAreStagedPrivatelyImportedAndCleanedUp) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    model.setMode(scene::SceneBackgroundMode::image);
    ASSERT_TRUE(workspace.settle());

    const QByteArray png = encodedImage("PNG");
    // The clipboard takes ownership of the mime data, hence no delete here.
    auto* clipboard = new QMimeData;
    clipboard->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(clipboard);

    HoveredZone hovered({Kind::image});
    ASSERT_TRUE(hovered.zone->isHovering());
    QTest::keyClick(hovered.zone.get(), Qt::Key_V, Qt::ControlModifier);
    // Waits instead of reading the delivery at once, since the callback is not assumed to run
    // within the key press.
    ASSERT_TRUE(waitUntil([&] { return hovered.delivery.has_value(); }));

    const Delivery delivery = *hovered.delivery;
    EXPECT_TRUE(delivery.removesSourceWhenFinished);
    // The whole name has to match: "pasted-", then lower-case hex digits in groups of 8, 4, 4, 4
    // and 12, then ".png", as in pasted-0123abcd-0123-4567-89ab-0123456789ab.png.
    EXPECT_TRUE(
        std::regex_match(delivery.file.filename().string(),
                         std::regex("pasted-[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.png")))
        << delivery.file;
    const fs::path folder = delivery.file.parent_path();
    // The file needs a folder of its own, because the folder is closed to other users and later
    // removed together with the file.
    EXPECT_NE(folder, fs::temp_directory_path());
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    // The mask drops the file type bits that stat also reports. What remains must be 0700: the
    // owner may list, enter and write, group and others nothing.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    std::ifstream in(delivery.file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    // Compares with the clipboard's exact bytes, so re-encoding the picture while staging it would
    // fail here.
    EXPECT_EQ(QByteArray::fromStdString(written), png);

    // The background import takes the staged file and removes it with its folder.
    model.importMedia(delivery.file, Kind::image, scene::SceneBackgroundMediaOrigin::importedFile,
                      delivery.removesSourceWhenFinished);
    // The checks below read the model and the disk, so the import has to be finished first.
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.failure());
    EXPECT_TRUE(workspace.backgroundOnDisk().image);
    EXPECT_FALSE(fs::exists(delivery.file));
    EXPECT_FALSE(fs::exists(folder));
}

TEST(WorkspaceMediaPasteTest, ACopiedFileIsImportedInPlaceAndNonImagesAreRefused) {
    mirel::testing::TemporaryDirectory scratch;
    const fs::path image = scratch.path() / "copied.png";
    {
        // The stream lives in its own block so that it is closed, and the picture fully written,
        // before a zone reads the file.
        std::ofstream out(image, std::ios::binary);
        const QByteArray png = encodedImage("PNG");
        out.write(png.constData(), png.size());
    }
    const fs::path text = scratch.path() / "notes.txt";
    std::ofstream(text) << "not an image";

    {
        HoveredZone hovered({Kind::image});
        QMimeData copied;
        // The text file comes first, so the zone has to pass over an unsuitable file instead of
        // judging by the first entry.
        copied.setUrls({QUrl::fromLocalFile(QString::fromStdString(text.string())),
                        QUrl::fromLocalFile(QString::fromStdString(image.string()))});
        copied.setData(QStringLiteral("image/png"), encodedImage("PNG"));
        ASSERT_TRUE(hovered.zone->pasteMediaIfHovering(&copied));
        // No event loop runs in between: a copied file is delivered before the paste call returns.
        ASSERT_TRUE(hovered.delivery);
        EXPECT_EQ(hovered.delivery->file, image);  // a file wins over bytes, used where it is
        EXPECT_FALSE(hovered.delivery->removesSourceWhenFinished);
    }
    {
        HoveredZone hovered({Kind::image});
        QMimeData refused;
        refused.setText(QStringLiteral("plain words"));
        refused.setUrls({QUrl::fromLocalFile(QString::fromStdString(text.string()))});
        EXPECT_FALSE(hovered.zone->pasteMediaIfHovering(&refused));
        // The video zone refuses these bytes for their kind. The image zone accepts that kind, so
        // its refusals below come from its state alone.
        QMimeData bytesForVideo;
        bytesForVideo.setData(QStringLiteral("image/png"), encodedImage("PNG"));
        HoveredZone video({Kind::video});
        EXPECT_FALSE(video.zone->pasteMediaIfHovering(&bytesForVideo));
        // Not while importing, nor with the pointer elsewhere.
        hovered.zone->setImporting(true);
        EXPECT_FALSE(hovered.zone->pasteMediaIfHovering(&bytesForVideo));
        // Importing ends before the pointer leaves, so that leaving is the one reason for the next
        // refusal.
        hovered.zone->setImporting(false);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(hovered.zone.get(), &leave);
        EXPECT_FALSE(hovered.zone->pasteMediaIfHovering(&bytesForVideo));
        // Pasted bytes may be delivered late, so a paste started by mistake gets some time to show
        // itself.
        testing::spin(std::chrono::milliseconds(50));
        EXPECT_FALSE(hovered.delivery);
        EXPECT_FALSE(video.delivery);
    }
}

TEST(WorkspaceMediaPasteTest, TheKeyboardReachesTheZoneChoosesAFileAndPastes) {
    mirel::testing::TemporaryDirectory scratch;
    const fs::path image = scratch.path() / "copied.png";
    {
        std::ofstream out(image, std::ios::binary);
        const QByteArray png = encodedImage("PNG");
        out.write(png.constData(), png.size());
    }
    // A button before the zone, so Tab moves the focus onto it as in an inspector.
    QWidget window;
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    WorkspaceMediaDropZone::Options options;
    options.acceptedKinds = {Kind::image};
    options.titleKey = "workspace.background.image.source";
    std::optional<fs::path> imported;
    options.onImport = [&](const fs::path& file, bool) { imported = file; };
    auto* zone = new WorkspaceMediaDropZone(std::move(options), &window);
    zone->setGeometry(0, 40, 260, 120);
    window.resize(260, 200);
    window.show();
    // A widget has the focus only while its window is active, so this comes before the focus is
    // set.
    QApplication::setActiveWindow(&window);
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(zone->hasFocus());
    // With the focus and without the hover, the paste below can succeed through the focus alone.
    EXPECT_FALSE(zone->isHovering());

    // Paste reaches the zone the keyboard focused, with the pointer elsewhere.
    QMimeData copied;
    copied.setUrls({QUrl::fromLocalFile(QString::fromStdString(image.string()))});
    ASSERT_TRUE(zone->pasteMediaIfHovering(&copied));
    EXPECT_EQ(imported, image);

    // Space opens the file chooser, without a nested loop; it is closed here, choosing nothing.
    imported.reset();
    QTest::keyClick(zone, Qt::Key_Space);
    // The key click has returned while the chooser is still open. The zone hands out the open
    // chooser here and null once it is rejected.
    QFileDialog* chooser = zone->openDialog();
    ASSERT_NE(chooser, nullptr);
    QTest::keyClick(zone, Qt::Key_Space);
    EXPECT_EQ(window.findChildren<QFileDialog*>().size(), 1) << "one chooser at a time";
    chooser->reject();
    EXPECT_EQ(zone->openDialog(), nullptr);
    EXPECT_FALSE(imported);

    // While an import runs the zone is not focusable and takes no paste.
    zone->setImporting(true);
    // Starting an import takes away the focus the zone already had as well as the means to regain
    // it; otherwise the focus would still let a paste in.
    EXPECT_FALSE(zone->hasFocus());
    EXPECT_EQ(zone->focusPolicy(), Qt::NoFocus);
    imported.reset();
    EXPECT_FALSE(zone->pasteMediaIfHovering(&copied));
    zone->setImporting(false);
    EXPECT_EQ(zone->focusPolicy(), Qt::StrongFocus);
}

// The pointer crossing the zone brings it the focus (so that Paste reaches it) only from a control
// that takes no typing, and gives that focus back on leaving: a field being typed in keeps its
// keys throughout.
TEST(WorkspaceMediaPasteTest, ThePointerCrossingTheZoneLeavesTheFocusWhereThePersonPutIt) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("button"), &window);
    button->setGeometry(0, 30, 100, 24);
    WorkspaceMediaDropZone::Options options;
    options.acceptedKinds = {Kind::image};
    options.titleKey = "workspace.background.image.source";
    auto* zone = new WorkspaceMediaDropZone(std::move(options), &window);
    zone->setGeometry(0, 60, 260, 120);
    window.resize(260, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // These events go to the zone alone, so any change of focus is the zone's own doing.
    const auto cross = [zone] {
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
        QApplication::sendEvent(zone, &enter);
    };
    const auto leave = [zone] {
        QEvent left(QEvent::Leave);
        QApplication::sendEvent(zone, &left);
    };

    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, QStringLiteral("1"));
    cross();
    EXPECT_TRUE(field->hasFocus()) << "the field being typed in keeps the focus";
    // The key goes to whichever widget has the focus, not to the field by name. Had the zone taken
    // the focus, it would get the "2" and the field would end as "13".
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
    leave();
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
    EXPECT_EQ(field->text(), QStringLiteral("123")) << "no key lost";

    // A button takes no typed text, so here the zone may borrow the focus, and it has to remember
    // the button to give it back.
    button->setFocus(Qt::MouseFocusReason);
    cross();
    EXPECT_TRUE(zone->hasFocus()) << "Paste can reach the zone under the pointer";
    leave();
    EXPECT_TRUE(button->hasFocus()) << "the focus goes back where it was";
}

TEST(WorkspaceMediaPasteTest, ImageBytesArePickedInFormatOrderSkippingEmptyOnes) {
    struct Case {
        // Formats in the order they are put on the clipboard; no extension means that nothing may
        // be taken.
        std::vector<std::pair<const char*, QByteArray>> items;
        std::optional<std::string> extension;
    };
    const QByteArray png = encodedImage("PNG");
    const QByteArray jpeg = encodedImage("JPEG");
    const QByteArray tiff = encodedImage("TIFF");
    // The clipboard's own order does not decide. TIFF is offered first in the first two rows, yet
    // PNG and JPEG win. In the third, PNG would win but holds no bytes, so TIFF is taken.
    const std::vector<Case> cases{
        {{{"image/tiff", tiff}, {"image/png", png}}, "png"},
        {{{"image/tiff", tiff}, {"image/jpeg", jpeg}}, "jpg"},
        {{{"image/png", QByteArray()}, {"image/tiff", tiff}}, "tiff"},
        {{{"text/plain", "words"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        QMimeData data;
        for (const auto& [type, bytes] : c.items)
            data.setData(QString::fromLatin1(type), bytes);
        const auto pasted = WorkspaceMediaPastePayload::current({Kind::image, Kind::video}, &data);
        // Stops the test on a mismatch, because the lines below read both optionals once a payload
        // was found.
        ASSERT_EQ(pasted.has_value(), c.extension.has_value());
        if (!pasted)
            continue;
        // Asking for ImageData also checks the kind of payload, since std::get throws if the
        // variant holds something else.
        const auto& bytes = std::get<WorkspaceMediaPastePayload::ImageData>(pasted->payload);
        EXPECT_EQ(bytes.filenameExtension, *c.extension);
    }
    QMimeData data;
    data.setData(QStringLiteral("image/png"), png);
    // The bytes are a good PNG, so the empty set of accepted kinds is the sole reason for the
    // refusal.
    EXPECT_FALSE(WorkspaceMediaPastePayload::current({}, &data));
}

}  // namespace
}  // namespace mirel::workspace
