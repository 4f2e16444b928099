// The image view: decoding the fixtures of tests/data/images (hostile ones included) and every
// image body of the shared captures, animation steps, rotation and the scroll range, copy, and
// saving that either writes the whole file or leaves nothing and says why.
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sstream>

#include "HttpHelpers.h"
#include "app/UiSeams.h"
#include "body_test_support.h"
#include "kit/theme.h"
#include "pane/PaneHttpView.h"
#include "test_frame_support.h"
#include "test_item_har_source.h"
#include "views/ContentViews.h"
#include "views/ImageViewer.h"

namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(TW_TEST_DATA_DIR) + "/images/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Prompts final : public MessagePrompter {
public:
    Prompts() { m_old = SetPrompter(this); }
    ~Prompts() override { SetPrompter(m_old); }
    int ShowDialog(bool, int iconKind, const std::string& text, QWidget*) override {
        shown.push_back(std::to_string(iconKind) + " " + text);
        return IDOK;
    }
    int ShowSystemBox(const std::string& text, int, bool) override {
        shown.push_back("system " + text);
        return IDOK;
    }
    std::vector<std::string> shown;

private:
    MessagePrompter* m_old;
};

class SavePath final : public FileChooser {
public:
    SavePath() { m_old = SetFileChooser(this); }
    ~SavePath() override { SetFileChooser(m_old); }
    std::string ChooseSaveFile(QWidget*, const std::string& name, const std::string& filter,
                               const std::string& suffix) override {
        asked = name + " | " + filter + " | " + suffix;
        return answer;
    }
    std::string ChooseOpenFile(QWidget*, const std::string&, const std::string&,
                               const std::string&) override {
        return {};
    }
    std::string answer;
    std::string asked;

private:
    FileChooser* m_old;
};

class ImageViewTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
};

TEST(ImageTab, ACaptureWithoutABodySaysSo) {
    const ContentPacketList none;
    const ItemImage image =
        LoadItemImage("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n", none);
    EXPECT_FALSE(image.IsValid());
    EXPECT_NE(image.error.indexOf("no body"), -1) << image.error.toStdString();
}

TEST_F(ImageViewTest, FixturesDecodeOrSayWhyWithoutCrashOrHugeAllocation) {
    const struct {
        const char* name;
        const char* file;
        const char* type;
        QSize size;  // invalid: nothing shown
        int frames;
        const char* message;  // the start of what the view says instead of a picture
    } cases[] = {
        {"plain PNG", "ok_100x50.png", "image/png", {100, 50}, 1, ""},
        {"a 1 x 100000 strip", "tall_1x100000.png", "image/png", {1, 100000}, 1, ""},
        {"20000 x 20000 refused before decoding",
         "huge_20000x20000.png",
         "image/png",
         {},
         0,
         "The image is 20000 x 20000 pixels; images above 40 million"},
        {"truncated PNG", "truncated.png", "image/png", {}, 0, "The image could not be decoded"},
        {"animated GIF", "anim_delay0.gif", "image/gif", {16, 8}, 3, ""},
        {"JPEG with EXIF", "exif.jpg", "image/jpeg", {32, 24}, 1, ""},
        {"JPEG with corrupt EXIF", "corrupt_exif.jpg", "image/jpeg", {32, 24}, 1, ""},
        {"PNG bytes announced as GIF: not sniffed",
         "ok_100x50.png",
         "image/gif",
         {},
         0,
         "The image could not be decoded"},
        {"text announced as PNG", nullptr, "image/png", {}, 0, "The image could not be decoded"},
        {"no image type", "ok_100x50.png", "text/plain", {}, 0, ""},
    };
    CImageViewer view;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = c.file ? Fixture(c.file) : std::string("not a picture");
        ASSERT_FALSE(body.empty());
        ContentPacketList packets;
        SetBody(packets, body);
        view.LoadFromContent(packets, Header(c.type));
        EXPECT_EQ(view.ShownImage().isNull() ? QSize() : view.ShownImage().size(), c.size);
        EXPECT_EQ(view.Image().frameCount, c.frames);
        // An empty expectation means no message at all, not a prefix that any message has.
        if (*c.message == '\0') {
            EXPECT_TRUE(view.Message().isEmpty()) << view.Message().toStdString();
        } else {
            EXPECT_TRUE(view.Message().startsWith(c.message)) << view.Message().toStdString();
        }
        if (c.size.isValid()) {
            EXPECT_EQ(view.widget()->size(), c.size) << "scroll range";
        }
    }
    // An empty image body gets the tab (the header alone decides) and says why it is blank.
    ContentPacketList empty;
    EXPECT_TRUE(IsImageContent(Header("image/png")));
    view.LoadFromContent(empty, Header("image/png"));
    EXPECT_TRUE(view.ShownImage().isNull());
    EXPECT_EQ(view.Message(), "The capture holds no body for this image.");
}

TEST_F(ImageViewTest, EveryImageBodyOfTheCapturesDecodesAsItsHeaderSays) {
    const auto har = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    ASSERT_FALSE(har.empty());
    int decoded = 0;
    for (const auto& item : har) {
        if (!IsImageContent(item->ResponseHeader) || item->ResponseContent.empty()) continue;
        SCOPED_TRACE(item->Url);
        const ItemImage image = LoadItemImage(item->ResponseHeader, item->ResponseContent);
        // Compared with a reader that sniffs the bytes on its own: same picture or both none.
        QByteArray bytes = ContentBytes(item->ResponseContent);
        QBuffer buffer(&bytes);
        QImageReader sniffing(&buffer);
        const QImage expected = sniffing.read();
        if (!expected.isNull() &&
            sniffing.format() ==
                QByteArray::fromStdString(GetContentExtension("", item->ResponseHeader))) {
            EXPECT_TRUE(image.IsValid()) << image.error.toStdString();
            EXPECT_EQ(image.image.size(), expected.size());
        }
        if (image.IsValid())
            ++decoded;
        else
            EXPECT_FALSE(image.error.isEmpty()) << "a body that does not decode says why";
    }
    EXPECT_GE(decoded, 3) << "the captures hold real pictures";
}

TEST_F(ImageViewTest, AnimationStepsAtTheFirstFramesDelayAndWrapsAround) {
    const struct {
        const char* file;
        int interval;
        int frames;
    } cases[] = {
        // A GIF without a delay steps as browsers step it (the reader reports 100 ms), not at
        // a busy 10 ms.
        {"anim_delay0.gif", 100, 3},
        {"anim_delay5.gif", 50, 2},
    };
    CImageViewer view;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ContentPacketList packets;
        SetBody(packets, Fixture(c.file));
        view.LoadFromContent(packets, Header("image/gif"));
        ASSERT_TRUE(view.IsAnimating());
        EXPECT_EQ(view.AnimationInterval(), c.interval);
        std::vector<QRgb> colours;
        for (int i = 0; i <= c.frames; ++i) {
            colours.push_back(view.ShownImage().pixel(0, 0));
            view.NextFrame();
        }
        EXPECT_NE(colours[0], colours[1]) << "the frame changed";
        EXPECT_EQ(colours[0], colours[size_t(c.frames)]) << "back at the first frame";
    }
    view.Reset();
    EXPECT_FALSE(view.IsAnimating());
    ContentPacketList still;
    SetBody(still, Fixture("ok_100x50.png"));
    view.LoadFromContent(still, Header("image/png"));
    EXPECT_FALSE(view.IsAnimating());
}

TEST_F(ImageViewTest, RotationMirrorAndFlipMoveThePixelsAndTheScrollRangeFollows) {
    CImageViewer view;
    ContentPacketList packets;
    SetBody(packets, Fixture("ok_100x50.png"));
    view.LoadFromContent(packets, Header("image/png"));
    const QImage original = view.ShownImage();
    ASSERT_EQ(original.size(), QSize(100, 50));

    view.RunCommand(CImageViewer::CmdRotateLeft);
    EXPECT_EQ(view.ShownImage().size(), QSize(50, 100));
    EXPECT_EQ(view.widget()->size(), QSize(50, 100)) << "the scroll range follows the rotation";
    // Rotated left, the top-right corner comes to the top-left.
    EXPECT_EQ(view.ShownImage().pixel(0, 0), original.pixel(99, 0));
    view.RunCommand(CImageViewer::CmdRotateRight);
    EXPECT_EQ(view.ShownImage(), original);

    view.RunCommand(CImageViewer::CmdMirror);
    EXPECT_EQ(view.ShownImage().pixel(0, 0), original.pixel(99, 0));
    view.RunCommand(CImageViewer::CmdMirror);
    view.RunCommand(CImageViewer::CmdFlip);
    EXPECT_EQ(view.ShownImage().pixel(0, 0), original.pixel(0, 49));

    // Without a picture every command does nothing.
    view.Reset();
    view.RunCommand(CImageViewer::CmdRotateLeft);
    EXPECT_TRUE(view.ShownImage().isNull());
    std::unique_ptr<QMenu> menu(view.CreateContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts, QStringList({"Copy Image", "Rotate Left", "Rotate Right", "Mirror", "Flip",
                                  "Save Image"}));
}

TEST_F(ImageViewTest, CopyPutsThePictureAsShownOnTheClipboard) {
    CImageViewer view;
    ContentPacketList packets;
    SetBody(packets, Fixture("ok_100x50.png"));
    view.LoadFromContent(packets, Header("image/png"));
    view.RunCommand(CImageViewer::CmdRotateRight);
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(view.CopyImage());
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(50, 100));
}

TEST_F(ImageViewTest, SaveWritesTheWholeFileWithItsTypeOrNothingAndSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Prompts prompts;
    SavePath chooser;
    CImageViewer view;
    ContentPacketList gif;
    SetBody(gif, Fixture("anim_delay0.gif"));
    view.LoadFromContent(gif, Header("image/gif"));

    // Unchanged: the body as received, animation and all.
    chooser.answer = dir.filePath("a.gif").toStdString();
    view.RunCommand(CImageViewer::CmdSave);
    EXPECT_EQ(chooser.asked, "Tracewell Capture | GIF Files (*.gif) | gif");
    QFile saved(dir.filePath("a.gif"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), Fixture("anim_delay0.gif"));
    EXPECT_TRUE(prompts.shown.empty());

    // Rotated, a GIF has no writer here: it is offered and written as PNG.
    view.RunCommand(CImageViewer::CmdRotateLeft);
    EXPECT_EQ(view.SaveFilter(), "PNG Files (*.png)");
    QString error;
    ASSERT_TRUE(view.SaveTo(dir.filePath("r.png"), &error)) << error.toStdString();
    EXPECT_EQ(QImage(dir.filePath("r.png")).size(), QSize(8, 16));

    // A type outside the five names is still offered by its own name.
    ContentPacketList webp;
    QByteArray webpBytes;
    QBuffer webpBuffer(&webpBytes);
    webpBuffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImage(QSize(4, 4), QImage::Format_RGB32).save(&webpBuffer, "webp"))
        << "the WebP plug-in is installed";
    SetBody(webp, webpBytes.toStdString());
    view.LoadFromContent(webp, Header("image/webp"));
    EXPECT_EQ(view.SaveFilter(), "WEBP Files (*.webp)");
    EXPECT_EQ(ImageTypeName(view.Image()), "");

    // A folder that does not exist: a message, and no file, partial or temporary, anywhere.
    chooser.answer = dir.filePath("missing/b.webp").toStdString();
    view.RunCommand(CImageViewer::CmdSave);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].rfind("16 Unable to save the image to " + chooser.answer, 0), 0u)
        << prompts.shown[0];
    // A target that cannot be replaced (a folder of that name): the old entry stays, nothing else
    // appears beside it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.webp"));
    EXPECT_FALSE(view.SaveTo(dir.filePath("taken.webp"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"a.gif", "r.png", "taken.webp"}));
}

TEST_F(ImageViewTest, TheResponsePanesImageTabDrawsThePicture) {
    HttpItem item;
    item.Id = 7;
    item.ResponseHeader = Header("image/png");
    SetBody(item.ResponseContent, Fixture("ok_100x50.png"));
    CPaneHttpView pane(CPaneHttpView::ResponsePane,
                       [&item](uint32_t id) { return id == item.Id ? &item : nullptr; });
    ASSERT_TRUE(pane.Create(nullptr, "Response", 1003));
    pane.resize(500, 300);
    pane.show();
    pane.SelectedTabId = CPaneHttpView::TabImage;
    pane.ShowItem(&item);
    ASSERT_EQ(pane.TabControl->currentWidget(), pane.ImageView);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.ImageView->ShownImage().isNull(); }, 3000));
    // The gradient runs from red at the top to blue at the bottom, on white.
    const QImage drawn = pane.ImageView->viewport()->grab().toImage();
    ASSERT_GE(drawn.width(), 200);
    EXPECT_GT(qRed(drawn.pixel(50, 1)), 200);
    EXPECT_LT(qBlue(drawn.pixel(50, 1)), 60);
    EXPECT_GT(qBlue(drawn.pixel(50, 48)), 200);
    EXPECT_EQ(drawn.pixel(200, 10), qRgb(255, 255, 255));
}

// A small picture encoded by Qt in a format that has no fixture file.
std::string Encoded(const char* format) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) return {};
    return bytes.toStdString();
}

TEST_F(ImageViewTest, ImageTypeNamesOfTheFiveFormats) {
    const struct {
        std::string body;
        const char* type;
        const char* name;
    } cases[] = {{Fixture("ok_100x50.png"), "image/png", "PNG"},
                 {Fixture("anim_delay5.gif"), "image/gif", "GIF"},
                 {Fixture("exif.jpg"), "image/jpeg", "JPEG"},
                 {Encoded("BMP"), "image/bmp", "BMP"},
                 {Encoded("ICO"), "image/x-icon", "ICO"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.body.empty());
        ContentPacketList packets;
        SetBody(packets, c.body);
        EXPECT_EQ(ImageTypeName(LoadItemImage(Header(c.type), packets)), c.name);
    }
    EXPECT_EQ(ImageTypeName(ItemImage()), "");
}

}  // namespace

// A white logo with a transparent half: the picture that vanished on a white view.
std::string WhiteLogoWithTransparency() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x) image.setPixel(x, y, qRgba(255, 255, 255, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

TEST_F(ImageViewTest, TheViewTakesTheThemesBackgroundWithACheckerboardBehindTransparency) {
    for (int theme : {33369, 32802, 32803, 32804}) {
        const ThemeLook* look = FindThemeLook(theme);
        ASSERT_NE(look, nullptr);
        SCOPED_TRACE(look->name.toStdString());
        CImageViewer view;
        view.setPalette(ThemePalette(*look));
        view.resize(200, 120);
        view.show();

        ContentPacketList body;
        SetBody(body, WhiteLogoWithTransparency());
        view.LoadFromContent(body, Header("image/png"));
        ASSERT_FALSE(view.ShownImage().isNull());
        QImage drawn = view.viewport()->grab().toImage();
        // Beside the picture: the theme's own background, never a fixed white.
        EXPECT_EQ(QColor(drawn.pixel(150, 60)), look->pane);
        // The transparent half: two different squares, each apart from the background, so
        // the picture's edge shows on every theme.
        const QColor square1(drawn.pixel(3, 3)), square2(drawn.pixel(11, 3));
        EXPECT_NE(square1, square2);
        EXPECT_EQ(QColor(drawn.pixel(3, 11)), square2);
        EXPECT_EQ(QColor(drawn.pixel(20, 5)), QColor(Qt::white));  // the logo itself
        EXPECT_GT(std::max(ContrastRatio(square1, look->pane), ContrastRatio(square2, look->pane)),
                  1.05);

        // A body that cannot be shown: the notice in the theme's text colour on its background.
        view.LoadFromContent({}, Header("image/png"));
        ASSERT_FALSE(view.Message().isEmpty());
        drawn = view.viewport()->grab().toImage();
        EXPECT_EQ(QColor(drawn.pixel(190, 110)), look->pane);
        double best = 1;
        for (int y = 8; y < 30; ++y)
            for (int x = 8; x < 120; ++x)
                best = std::max(best, ContrastRatio(QColor(drawn.pixel(x, y)), look->pane));
        EXPECT_GE(best, kReadableContrast) << "the notice does not read on the background";
    }
}
