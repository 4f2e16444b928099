// The "Image" tab of the details panes: a transferred picture decoded in memory and drawn at its
// natural size in a scrolling view, animated when it has several frames, with copy, rotation,
// mirroring, flipping and saving from its context menu.
//
// Decoding goes through Qt's image readers (the format is taken from the content type alone; the
// bytes are not sniffed). A picture whose header announces more than kMaxImagePixels pixels is
// refused before any pixel memory is allocated, so a 20000 x 20000 body cannot take gigabytes of
// the GUI process. LoadItemImage and ImageTypeName are shared with the frame's Copy Image command
// and with the Summary pane.
#pragma once

#include <QBrush>
#include <QByteArray>
#include <QImage>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <QTransform>
#include <functional>
#include <memory>
#include <string_view>

#include "HttpItem.h"

class QBuffer;
class QImageReader;
class QMenu;

// About 40 megapixels: a large photograph still shows, a 20000 x 20000 bomb does not.
constexpr qint64 kMaxImagePixels = 40'000'000;

// One decoded picture. image is its first frame, null when nothing could be shown; error then
// says why (empty for an empty body or a content type that names no image format).
struct ItemImage {
    QImage image;
    QByteArray format;  // the reader's format name: "png", "jpeg", "gif", "webp", "svg", ...
    QByteArray bytes;   // the body as received, for animation and an unchanged save
    int frameCount = 0;
    int frameDelayMs = 0;  // the first frame's delay as the reader reports it
    QString error;

    bool IsValid() const { return !image.isNull(); }
};

// The body's bytes in packet order.
QByteArray ContentBytes(const ContentPacketList& packets);
// Decodes the body by the header's content type.
ItemImage LoadItemImage(std::string_view header, const ContentPacketList& packets);
// "BMP", "GIF", "JPEG", "PNG" or "ICO" by the decoded format; "" for any other.
QString ImageTypeName(const ItemImage& image);
// The checkerboard drawn behind a picture's transparent parts on a background of this colour.
QBrush CheckerBrush(const QColor& background);

class CImageViewer final : public QScrollArea {
    Q_OBJECT
public:
    enum Command { CmdCopy = 1000, CmdRotateLeft, CmdRotateRight, CmdMirror, CmdFlip, CmdSave };

    explicit CImageViewer(QWidget* parent = nullptr);
    ~CImageViewer() override;
    CImageViewer(const CImageViewer&) = delete;
    CImageViewer& operator=(const CImageViewer&) = delete;

    // Stops any animation and shows nothing.
    void Reset();
    void LoadFromContent(const ContentPacketList& packets, std::string_view header);

    // What is shown: the current frame with the user's rotations and mirrorings applied.
    QImage ShownImage() const;
    const ItemImage& Image() const { return m_image; }
    // The message drawn instead of a picture that could not be shown; empty otherwise.
    const QString& Message() const { return m_image.error; }
    bool IsAnimating() const { return m_animation.isActive(); }
    int AnimationInterval() const { return m_animation.interval(); }

    // The context menu's commands; nothing happens while no picture is shown.
    void RunCommand(int command);
    QMenu* CreateContextMenu();
    bool CopyImage();
    // The save dialog's filter: the decoded type, else "All files (*)".
    QString SaveFilter() const;
    // The suffix a saved file gets ("png", "gif", ...; empty when the type is unknown).
    QString SaveSuffix() const;
    // Writes the picture to path through a temporary file beside it, renamed at the end, so a
    // failure leaves no partial file; false with the reason in *error.
    bool SaveTo(const QString& path, QString* error) const;
    // Asks for a path (the program's file chooser) and saves there; a failure is shown.
    void SaveImage();

    // Steps the animation by one frame (what the timer does).
    void NextFrame();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void UpdateCanvas();

    class Canvas;
    Canvas* m_canvas;
    ItemImage m_image;
    QImage m_frame;          // the current frame, untransformed
    QTransform m_transform;  // rotations, mirror and flip the user applied
    std::unique_ptr<QBuffer> m_frameBuffer;
    std::unique_ptr<QImageReader> m_frameReader;
    int m_frameIndex = 0;
    QTimer m_animation;
};
