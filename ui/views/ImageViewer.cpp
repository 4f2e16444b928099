/*
 * Decodes a captured response body into a picture and shows it in a scrolling view. LoadItemImage
 * joins the packets, checks the size the header announces and decodes the first frame into an
 * ItemImage. CImageViewer keeps that ItemImage, the current frame and the user's transform, and
 * UpdateCanvas hands the transformed frame, or the error text, to the Canvas, which paints it. For
 * several frames, a second reader over the kept bytes feeds NextFrame from a timer. Saving writes
 * the kept bytes unchanged, or encodes the shown picture again when it was turned or mirrored.
 */
#include "ImageViewer.h"

#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QScrollBar>
#include <algorithm>

#include "HttpHelpersContentType.h"
#include "app/MessageBoxDlg.h"

namespace {

// A reader over bytes with the format fixed: the content type decides, the bytes are not sniffed.
std::unique_ptr<QImageReader> MakeReader(QBuffer& buffer, const QByteArray& format) {
    // The buffer is the reader's device, so it must stay alive and open for as long as the reader
    // is used.
    auto reader = std::make_unique<QImageReader>(&buffer, format);
    reader->setAutoDetectImageFormat(false);
    return reader;
}

}  // namespace

QByteArray ContentBytes(const ContentPacketList& packets) {
    QByteArray bytes;
    // Summing the sizes first lets one reserve hold the whole body, so the appends need no
    // growing.
    qsizetype total = 0;
    for (const ContentPacket& packet : packets) total += packet.Size;
    bytes.reserve(total);
    for (const ContentPacket& packet : packets)
        bytes.append(reinterpret_cast<const char*>(packet.Data()), packet.Size);
    return bytes;
}

ItemImage LoadItemImage(std::string_view header, const ContentPacketList& packets) {
    ItemImage result;
    const QString noBody = QStringLiteral("The capture holds no body for this image.");
    if (packets.empty()) {
        result.error = noBody;
        return result;
    }
    const QByteArray format = QByteArray::fromStdString(GetContentExtension("", header));
    // A content type that names no format the readers support gives an ItemImage with neither an
    // image nor an error, and the view then shows nothing.
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format)) return result;
    result.bytes = ContentBytes(packets);
    if (result.bytes.isEmpty()) {
        result.error = noBody;
        return result;
    }

    // QBuffer reads result.bytes in place; buffer and reader end with this function, while result
    // keeps the bytes.
    QBuffer buffer(&result.bytes);
    buffer.open(QIODevice::ReadOnly);
    const auto reader = MakeReader(buffer, format);
    // size() reads the dimensions without decoding pixels, and an invalid size skips the limit.
    // For example, 20000 x 20000 is 400,000,000 pixels, which is above 40,000,000, so the message
    // says "above 40 million". The product is taken in 64 bits so that two int sides cannot
    // overflow.
    const QSize size = reader->size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxImagePixels) {
        result.error = QStringLiteral(
                           "The image is %1 x %2 pixels; images above %3 million "
                           "pixels are not shown.")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(kMaxImagePixels / 1'000'000);
        return result;
    }
    // A reader that reports a count of 0 or less still means one frame; only a count above one
    // starts the animation.
    result.frameCount = std::max(1, reader->imageCount());
    result.image = reader->read();
    if (result.image.isNull()) {
        result.error =
            QStringLiteral("The image could not be decoded: %1.").arg(reader->errorString());
        // The count goes back to 0, so a failed decode never looks animatable.
        result.frameCount = 0;
        return result;
    }
    // The reader's own name, lower-cased, wins when it reports one; otherwise the name from the
    // content type is kept. SaveSuffix, SaveTo and ImageTypeName all compare against this field.
    result.format = reader->format().isEmpty() ? format : reader->format().toLower();
    result.frameDelayMs = reader->nextImageDelay();
    return result;
}

QString ImageTypeName(const ItemImage& image) {
    if (!image.IsValid()) return {};
    const QByteArray& f = image.format;
    if (f == "bmp") return QStringLiteral("BMP");
    if (f == "gif") return QStringLiteral("GIF");
    // Both spellings give one name, whichever one the reader or the content type supplied.
    if (f == "jpeg" || f == "jpg") return QStringLiteral("JPEG");
    if (f == "png") return QStringLiteral("PNG");
    if (f == "ico") return QStringLiteral("ICO");
    return {};
}

// ---------------------------------------------------------------------------------------------

// The scrolled surface: as large as the shown picture, on the theme's background, or the reason a
// picture is not shown in the theme's text colour. A picture with transparency stands on a
// checkerboard, so that white or black parts of a logo show on any theme.
class CImageViewer::Canvas final : public QWidget {
public:
    // Base is the role the viewport fills with, so the canvas and the area around it match.
    explicit Canvas(QWidget* parent) : QWidget(parent) { setBackgroundRole(QPalette::Base); }

    QImage shown;
    QString message;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        // The whole dirty rectangle is filled first, so the area beyond a smaller or rotated
        // picture shows plain background.
        painter.fillRect(event->rect(), palette().color(QPalette::Base));
        if (!shown.isNull()) {
            if (shown.hasAlphaChannel()) {
                // The checkerboard is limited to the picture's own rectangle within the dirty one,
                // so the background beyond the picture stays plain.
                const QRect area = QRect(QPoint(0, 0), shown.size()).intersected(event->rect());
                painter.fillRect(area, CheckerBrush(palette().color(QPalette::Base)));
            }
            painter.drawImage(0, 0, shown);
        } else if (!message.isEmpty()) {
            painter.setPen(palette().color(QPalette::Text));
            // The message is wrapped within an 8-pixel margin of the canvas, which follows the
            // viewport's size while no picture is shown.
            painter.drawText(rect().adjusted(8, 8, -8, -8),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, message);
        }
    }
};

QBrush CheckerBrush(const QColor& background) {
    // Two greys near the background's lightness: light squares on a light theme, dark ones
    // on a dark theme, always told apart from each other and from the background.
    const bool dark = background.lightness() < 128;
    // A lightness below 128 of 255 counts as dark. A white background (255) gets white and #CCCCCC
    // squares; a #202020 background gets #3A3A3A and #555555 ones.
    const QColor a = dark ? QColor(0x3A3A3A) : QColor(0xFFFFFF);
    const QColor b = dark ? QColor(0x555555) : QColor(0xCCCCCC);
    constexpr int kSquare = 8;
    // The 16 x 16 tile has colour a in its top-left and bottom-right quarters and b in the other
    // two, so the repeating brush makes 8-pixel squares.
    QPixmap tile(2 * kSquare, 2 * kSquare);
    tile.fill(a);
    QPainter painter(&tile);
    painter.fillRect(kSquare, 0, kSquare, kSquare, b);
    painter.fillRect(0, kSquare, kSquare, kSquare, b);
    return QBrush(tile);
}

CImageViewer::CImageViewer(QWidget* parent) : QScrollArea(parent), m_canvas(new Canvas(this)) {
    setObjectName(QStringLiteral("ImageViewer"));
    setFrameShape(QFrame::NoFrame);
    // The theme's palette reaches the view: its background, not a fixed white.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setWidget(m_canvas);
    // Top-left alignment keeps a picture smaller than the viewport in the corner rather than
    // centred.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(&m_animation, &QTimer::timeout, this, &CImageViewer::NextFrame);
    // Reset gives the canvas its empty state and the scroll bars their start.
    Reset();
}

CImageViewer::~CImageViewer() = default;

void CImageViewer::Reset() {
    // The timer stops first. The reader is released before the buffer it reads, and the buffer
    // before m_image, whose bytes the buffer points into.
    m_animation.stop();
    m_frameReader.reset();
    m_frameBuffer.reset();
    m_image = ItemImage();
    m_frame = QImage();
    m_transform.reset();
    m_frameIndex = 0;
    UpdateCanvas();
    // A new body starts at the top-left, not where the previous one was scrolled to.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void CImageViewer::LoadFromContent(const ContentPacketList& packets, std::string_view header) {
    // Reset comes first, so a failed load leaves no earlier picture or animation behind.
    Reset();
    m_image = LoadItemImage(header, packets);
    if (!m_image.IsValid()) {
        UpdateCanvas();  // the reason, when there is one
        return;
    }
    // The first frame shows at once, from the decode LoadItemImage has already made.
    m_frame = m_image.image;
    UpdateCanvas();
    if (m_image.frameCount > 1) {
        // The animation reads m_image.bytes through its own buffer and reader; both are members
        // because they must live as long as the animation runs.
        m_frameBuffer = std::make_unique<QBuffer>(&m_image.bytes);
        m_frameBuffer->open(QIODevice::ReadOnly);
        m_frameReader = MakeReader(*m_frameBuffer, m_image.format);
        m_frameReader->read();  // past the frame already shown
        // Fixed from the first frame for the whole animation, never faster than 10 ms.
        m_animation.start(std::max(10, m_image.frameDelayMs));
    }
}

void CImageViewer::NextFrame() {
    if (!m_frameReader) return;
    QImage next = m_frameReader->read();
    // With frameCount 3, for example, the indices run 0, 1, 2. The read after 2 gives index 3,
    // which is not below 3, so the reader is rebuilt from byte 0 and frame 0 follows. A read that
    // fails early wraps the same way.
    int index = m_frameIndex + 1;
    if (next.isNull() || index >= m_image.frameCount) {
        // Round again from the first frame.
        m_frameBuffer->seek(0);
        // A fresh reader over the rewound buffer decodes from the first frame again.
        m_frameReader = MakeReader(*m_frameBuffer, m_image.format);
        next = m_frameReader->read();
        index = 0;
    }
    // If even the first frame fails, the timer stops instead of retrying on every tick.
    if (next.isNull()) {
        m_animation.stop();
        return;
    }
    m_frame = std::move(next);
    m_frameIndex = index;
    UpdateCanvas();
}

QImage CImageViewer::ShownImage() const {
    // With no transform the frame itself is returned, which avoids a transformed copy on every
    // update.
    if (m_frame.isNull() || m_transform.isIdentity()) return m_frame;
    return m_frame.transformed(m_transform);
}

void CImageViewer::UpdateCanvas() {
    m_canvas->shown = ShownImage();
    m_canvas->message = m_image.error;
    if (!m_canvas->shown.isNull()) {
        // The scroll range follows the picture as shown, rotated or not.
        setWidgetResizable(false);
        // The canvas takes the shown size: a 90-degree rotation swaps width and height, and the
        // scroll range follows.
        m_canvas->resize(m_canvas->shown.size());
    } else {
        // Without a picture the canvas fills the viewport, so the message wraps to its width.
        setWidgetResizable(true);
    }
    m_canvas->update();
}

void CImageViewer::RunCommand(int command) {
    // With no frame every command is ignored, copy and save included.
    if (m_frame.isNull()) return;
    switch (command) {
        // Copy and save return here, without UpdateCanvas, because they change nothing on screen.
        case CmdCopy:
            CopyImage();
            return;
        case CmdSave:
            SaveImage();
            return;
        case CmdRotateLeft:
            // Each step is appended to the transform built so far, so Rotate Right twice turns the
            // picture 180 degrees.
            m_transform = m_transform * QTransform().rotate(-90);
            break;
        case CmdRotateRight:
            m_transform = m_transform * QTransform().rotate(90);
            break;
        case CmdMirror:
            m_transform = m_transform * QTransform::fromScale(-1, 1);
            break;
        case CmdFlip:
            m_transform = m_transform * QTransform::fromScale(1, -1);
            break;
        // An unknown command number leaves the picture as it is.
        default:
            return;
    }
    UpdateCanvas();
}

QMenu* CImageViewer::CreateContextMenu() {
    // The menu is parented to the viewer, and each action calls RunCommand with its command, so
    // the menu and RunCommand offer the same operations.
    auto* menu = new QMenu(this);
    auto add = [this, menu](int command, const QString& text) {
        menu->addAction(text, this, [this, command] { RunCommand(command); });
    };
    add(CmdCopy, QStringLiteral("Copy Image"));
    menu->addSeparator();
    add(CmdRotateLeft, QStringLiteral("Rotate Left"));
    add(CmdRotateRight, QStringLiteral("Rotate Right"));
    add(CmdMirror, QStringLiteral("Mirror"));
    add(CmdFlip, QStringLiteral("Flip"));
    menu->addSeparator();
    add(CmdSave, QStringLiteral("Save Image"));
    return menu;
}

void CImageViewer::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu();
    // popup does not block, and the menu deletes itself when it closes, so each right-click leaves
    // no menu behind.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool CImageViewer::CopyImage() {
    // The clipboard gets the picture as shown, rotations included, not the received bytes.
    const QImage shown = ShownImage();
    if (shown.isNull()) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setImage(shown);
    // The clipboard takes the data without a result; reading it back is how a refusal shows.
    const QMimeData* data = clipboard->mimeData();
    if (!data || !data->hasImage()) {
        ShowMessage(false, kIconError, "Unable to set Clipboard data", window());
        return false;
    }
    return true;
}

namespace {

// Whether Qt has a writer for the format name, for example "png".
bool CanWrite(const QByteArray& format) {
    return QImageWriter::supportedImageFormats().contains(format);
}

}  // namespace

QString CImageViewer::SaveSuffix() const {
    if (m_frame.isNull()) return {};
    // Unchanged, the body is written as received, whatever its type; changed, it is encoded
    // again, as PNG where no writer for its own type exists (GIF, SVG).
    if (m_transform.isIdentity() || CanWrite(m_image.format))
        return QString::fromLatin1(m_image.format);
    // For example, a transformed picture of format "gif" with no "gif" writer is saved with the
    // suffix "png".
    return QStringLiteral("png");
}

QString CImageViewer::SaveFilter() const {
    // For example, the suffix "jpeg" gives "JPEG Files (*.jpeg)".
    const QString suffix = SaveSuffix();
    if (suffix.isEmpty()) return QStringLiteral("All files (*)");
    return QStringLiteral("%1 Files (*.%2)").arg(suffix.toUpper(), suffix);
}

bool CImageViewer::SaveTo(const QString& path, QString* error) const {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (m_frame.isNull()) return fail(QStringLiteral("No image is shown."));
    // QSaveFile writes a temporary file beside the target and renames it only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    // An untransformed picture is written byte for byte, all frames of an animation included;
    // anything else is the current frame encoded again.
    if (m_transform.isIdentity() && !m_image.bytes.isEmpty()) {
        if (file.write(m_image.bytes) != m_image.bytes.size()) {
            // cancelWriting drops the temporary file, so the target is never replaced by a partial
            // write.
            file.cancelWriting();
            return fail(file.errorString());
        }
    } else {
        // The writer uses the same suffix the save dialog offered, which is "png" when the
        // picture's own format has no writer.
        QImageWriter writer(&file, SaveSuffix().toLatin1());
        if (!writer.write(ShownImage())) {
            file.cancelWriting();
            return fail(writer.errorString());
        }
    }
    // Only the commit gives the target its new content, and a failure there is reported like a
    // write failure.
    if (!file.commit()) return fail(file.errorString());
    return true;
}

void CImageViewer::SaveImage() {
    if (m_frame.isNull()) return;
    // The filter and the default suffix both come from SaveSuffix, so the name offered matches
    // what SaveTo writes.
    const std::string path = Files().ChooseSaveFile(
        nullptr, "Tracewell Capture", SaveFilter().toStdString(), SaveSuffix().toStdString());
    // An empty path means the user cancelled, and nothing is written or shown.
    if (path.empty()) return;
    QString error;
    if (!SaveTo(QString::fromStdString(path), &error))
        ShowMessage(false, kIconError,
                    "Unable to save the image to " + path + ": " + error.toStdString(), window());
}
