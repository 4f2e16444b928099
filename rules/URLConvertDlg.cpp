/*
 * Runs the URL/Text converter: an input box filled from the clipboard, a read-only output box and
 * a button per conversion. Each button calls Convert with its conversion index. Convert turns the
 * input text, or a chosen file, into bytes through the codec functions and shows them; when a step
 * fails or is cancelled, it clears the output instead. Copy && Close is enabled only after a
 * successful conversion and copies the output text to the clipboard. The window geometry is read
 * from QSettings on construction and written once, by done or by the destructor, whichever comes
 * first.
 */
#include "URLConvertDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGridLayout>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QTextCursor>
#include <QVBoxLayout>
#include <functional>
#include <optional>

#include "UrlTextCodec.h"
#include "app/UiSeams.h"
#include "kit/waitcursor.h"
#include "seams/FrameSeams.h"

namespace {

constexpr const char* kPlacementKey = "Layout/CURLConvertDlg/WindowPlacement";

// Pairs a conversion index, which is also the slot in m_buttons, with the button's caption.
struct ButtonSpec {
    int conversion;
    const char* text;
};

// Upper row, then lower row, as the user reads them.
constexpr ButtonSpec kUpperRow[] = {{CURLConvertDlg::UrlEncode, "URL Encode"},
                                    {CURLConvertDlg::Base64Encode, "Base64 Encode"},
                                    {CURLConvertDlg::Base64EncodeFile, "Base64 Encode a File"},
                                    {CURLConvertDlg::HexEncode, "Hex Encode"},
                                    {CURLConvertDlg::HexEncodeFile, "Hex Encode a File"}};
constexpr ButtonSpec kLowerRow[] = {{CURLConvertDlg::UrlDecode, "URL Decode"},
                                    {CURLConvertDlg::Base64Decode, "Base64 Decode"},
                                    {CURLConvertDlg::Base64DecodeToFile, "Base64 Decode to File"},
                                    {CURLConvertDlg::HexDecode, "Hex Decode"},
                                    {CURLConvertDlg::HexDecodeToFile, "Hex Decode to File"}};

// Returns no value when the file cannot be opened or a read error is reported, so an unreadable
// file differs from an empty one, which gives an empty string.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes.toStdString();
}

// QSaveFile replaces the chosen file only once every byte is written, so a failed write leaves
// whatever file stood there before.
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Results are bytes; the box shows them as text up to the first zero byte.
QString BytesAsText(const std::string& bytes) {
    // find returns npos when there is no zero byte, and min turns that into the full length; a
    // result made of the bytes a, b, zero, c shows as "ab".
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(std::min(bytes.find('\0'), bytes.size())));
}

}  // namespace

CURLConvertDlg::CURLConvertDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("URL/Text Converter");
    setSizeGripEnabled(true);
    resize(720, 480);

    m_input = new QPlainTextEdit(this);
    m_output = new QPlainTextEdit(this);
    m_output->setReadOnly(true);
    // Both boxes share ShowTextMenu, which decides for each box what its menu allows.
    for (QPlainTextEdit* box : {m_input, m_output}) {
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QPlainTextEdit::customContextMenuRequested, this,
                [this, box](const QPoint& pos) { ShowTextMenu(box, pos); });
    }
    // The output reads as a result, not as a second place to type.
    QPalette outputPalette = m_output->palette();
    outputPalette.setColor(QPalette::Base, QColor(0xF4, 0xF4, 0xF4));
    outputPalette.setColor(QPalette::Text, Qt::black);
    m_output->setPalette(outputPalette);

    auto* buttons = new QGridLayout;
    int column = 0;
    // m_buttons is indexed by conversion, not by position, so the connect loop below relies on the
    // two tables together covering every index below ConversionCount.
    for (const ButtonSpec& spec : kUpperRow) {
        m_buttons[spec.conversion] = new QPushButton(spec.text, this);
        buttons->addWidget(m_buttons[spec.conversion], 0, column++);
    }
    column = 0;
    for (const ButtonSpec& spec : kLowerRow) {
        m_buttons[spec.conversion] = new QPushButton(spec.text, this);
        buttons->addWidget(m_buttons[spec.conversion], 1, column++);
    }
    // With autoDefault off, a focused conversion button does not become the dialog's default, so
    // Enter does not fire it.
    for (int i = 0; i < ConversionCount; ++i) {
        m_buttons[i]->setAutoDefault(false);
        connect(m_buttons[i], &QPushButton::clicked, this, [this, i] { Convert(i); });
    }
    // Both rows hold five buttons, so column is 5 here; that empty column takes the extra width,
    // and Copy && Close sits in column 6, spans both rows and is twice a button's height.
    buttons->setColumnStretch(column, 1);
    m_copyAndClose = new QPushButton("Copy && Close", this);
    m_copyAndClose->setEnabled(false);
    m_copyAndClose->setMinimumHeight(m_buttons[0]->sizeHint().height() * 2);
    buttons->addWidget(m_copyAndClose, 0, column + 1, 2, 1);
    connect(m_copyAndClose, &QPushButton::clicked, this, &CURLConvertDlg::OnCopyAndClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_input, 1);
    layout->addWidget(m_output, 1);
    layout->addLayout(buttons);

    // The input starts with the clipboard's text, when the clipboard holds any.
    if (const QMimeData* mime = QApplication::clipboard()->mimeData(); mime && mime->hasText())
        m_input->setPlainText(mime->text());

    const QByteArray placement = QSettings().value(kPlacementKey).toByteArray();
    // An empty value means no placement was stored yet, and the size set above stays.
    if (!placement.isEmpty()) restoreGeometry(placement);
}

CURLConvertDlg::~CURLConvertDlg() { SavePlacement(); }

// Saving here records the geometry while the window is still shown; the destructor's call covers a
// dialog destroyed without done.
void CURLConvertDlg::done(int result) {
    SavePlacement();
    QDialog::done(result);
}

void CURLConvertDlg::SavePlacement() {
    // The flag turns the second of the two calls into a no-op.
    if (m_placementSaved) return;
    m_placementSaved = true;
    QSettings().setValue(kPlacementKey, saveGeometry());
}

bool CURLConvertDlg::Convert(int conversion) {
    const std::string input = m_input->toPlainText().toStdString();
    // Only the two file encodes take their input from a file; every other conversion, including
    // the decodes to a file, needs text.
    const bool needsInput = conversion != Base64EncodeFile && conversion != HexEncodeFile;

    std::optional<std::string> result;
    bool emptyOutput = false;  // the decodes to a file show nothing
    // Empty text for a conversion that needs it leaves result empty, which clears the output
    // below.
    if (!(needsInput && input.empty())) {
        switch (conversion) {
            case UrlEncode: result = UrlEncodeText(input); break;
            case UrlDecode: result = UrlDecodeText(input); break;
            case Base64Encode: result = Base64EncodeLines(input); break;
            case Base64Decode: result = Base64DecodeLenient(input); break;
            case HexEncode: result = HexEncodeBytes(input); break;
            case HexDecode: result = HexDecodeText(input); break;
            case Base64EncodeFile:
            case HexEncodeFile: {
                const std::string path = Files().ChooseOpenFile(this, "", "All Files (*)", "");
                // A cancelled file dialog returns an empty path and leaves result empty.
                if (path.empty()) break;
                WaitCursor wait;
                // An unreadable file also leaves result empty, without a message.
                if (const auto bytes = ReadWholeFile(path))
                    result = conversion == HexEncodeFile ? HexEncodeBytes(*bytes)
                                                         : Base64EncodeLines(*bytes);
                break;
            }
            case Base64DecodeToFile:
            case HexDecodeToFile: {
                // Decoded before the save dialog: bad hex asks for no file and writes none.
                const auto bytes = conversion == HexDecodeToFile
                                       ? HexDecodeText(input)
                                       : std::optional<std::string>(Base64DecodeLenient(input));
                // Base64DecodeLenient always yields a string, so only hex decoding can stop here,
                // before any file is chosen.
                if (!bytes) break;
                const std::string path = Files().ChooseSaveFile(this, "", "All Files (*)", "");
                if (path.empty()) break;
                WaitCursor wait;
                // On success the result is an empty string marked emptyOutput, so the output box
                // is cleared and Copy && Close is still enabled; a failed write leaves result
                // empty.
                if (WriteWholeFile(path, *bytes)) {
                    result = std::string();
                    emptyOutput = true;
                }
                break;
            }
            default: break;
        }
    }

    // Every failure or cancel path ends here; stale output is cleared so Copy && Close cannot copy
    // an earlier result.
    if (!result) {
        m_output->clear();
        m_copyAndClose->setEnabled(false);
        return false;
    }
    m_output->setPlainText(emptyOutput ? QString() : BytesAsText(*result));
    // The result is selected so it can be copied at once.
    m_output->selectAll();
    m_copyAndClose->setEnabled(true);
    return true;
}

void CURLConvertDlg::OnCopyAndClose() {
    m_output->selectAll();
    // Copies the whole output text, not only a selection, then closes the dialog as accepted.
    QApplication::clipboard()->setText(m_output->toPlainText());
    accept();
}

void CURLConvertDlg::ShowTextMenu(QPlainTextEdit* box, const QPoint& pos) {
    const bool readOnly = box->isReadOnly();
    const bool hasSelection = box->textCursor().hasSelection();
    const bool empty = box->document()->isEmpty();
    QMenu menu(this);
    // Each action calls the box's own slot; the enabling below follows read-only state, selection,
    // clipboard contents and emptiness.
    QAction* cut = menu.addAction("Cut", box, &QPlainTextEdit::cut);
    QAction* copy = menu.addAction("Copy", box, &QPlainTextEdit::copy);
    QAction* paste = menu.addAction("Paste", box, &QPlainTextEdit::paste);
    menu.addSeparator();
    QAction* selectAll = menu.addAction("Select All", box, &QPlainTextEdit::selectAll);
    QAction* clearAll = menu.addAction("Clear All", box, [box] {
        // Through a cursor over the whole text, so that Undo can bring it back.
        QTextCursor all(box->document());
        all.select(QTextCursor::Document);
        all.removeSelectedText();
    });
    cut->setEnabled(!readOnly && hasSelection);
    copy->setEnabled(hasSelection);
    paste->setEnabled(!readOnly && box->canPaste());
    selectAll->setEnabled(!empty);
    clearAll->setEnabled(!readOnly && !empty);
    // The position arrives in viewport coordinates, so it is mapped through the viewport to open
    // the menu at the click.
    menu.exec(box->viewport()->mapToGlobal(pos));
}

void AddUrlTextConverter(FrameSeams& seams) {
    // Installs the converter in the frame's seams; each call builds a new dialog on the stack and
    // runs it modally, so its placement is saved when it closes.
    seams.UrlTextConverter = [](QWidget* parent) {
        CURLConvertDlg dialog(parent);
        dialog.exec();
    };
}
