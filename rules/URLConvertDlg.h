// The URL/Text Converter: a resizable tool window that converts the text pasted into its upper
// box (or a file) and shows the result in the lower one. It touches no capture data; it keeps
// only its window placement in the profile.
//
// A failed conversion writes no file, leaves the input as it was, empties the output and disables
// "Copy && Close", so that nothing left over from an earlier conversion can be copied as if it
// were the answer.
#pragma once

#include <QDialog>
#include <array>

class QPlainTextEdit;
class QPushButton;

class CURLConvertDlg final : public QDialog {
    Q_OBJECT
public:
    // The table order of the conversion buttons.
    enum Conversion {
        UrlEncode = 0,
        Base64Encode,
        Base64EncodeFile,
        HexEncode,
        HexEncodeFile,
        UrlDecode,
        Base64Decode,
        Base64DecodeToFile,
        HexDecode,
        HexDecodeToFile,
        ConversionCount
    };

    explicit CURLConvertDlg(QWidget* parent = nullptr);
    ~CURLConvertDlg() override;

    // Runs one conversion on the input box; false when it failed.
    bool Convert(int conversion);
    void OnCopyAndClose();

    QPlainTextEdit* Input() const { return m_input; }
    QPlainTextEdit* Output() const { return m_output; }
    QPushButton* ConversionButton(int conversion) const { return m_buttons[conversion]; }
    QPushButton* CopyAndCloseButton() const { return m_copyAndClose; }

protected:
    void done(int result) override;

private:
    void ShowTextMenu(QPlainTextEdit* box, const QPoint& pos);
    void SavePlacement();

    QPlainTextEdit* m_input = nullptr;
    QPlainTextEdit* m_output = nullptr;
    std::array<QPushButton*, ConversionCount> m_buttons{};
    QPushButton* m_copyAndClose = nullptr;
    bool m_placementSaved = false;
};

struct FrameSeams;
// Gives the frame's URL/Text Converter command its dialog.
void AddUrlTextConverter(FrameSeams& seams);
