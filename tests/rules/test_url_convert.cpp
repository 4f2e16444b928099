// The URL/Text Converter: the conversions as tables of texts, file round trips through the
// dialog, and what a failure leaves behind (no file, the input as it was, no stale output).
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include "../ui/app_test_support.h"
#include "../ui/test_frame_support.h"
#include "URLConvertDlg.h"
#include "UrlTextCodec.h"

namespace {

// One row of a conversion table: name is printed beside any failed check, so a broken row can be
// told apart from the others in the same loop.
struct Case {
    const char* name;
    std::string input;
    std::optional<std::string> expected;  // nothing: the conversion fails
};

// Encoding writes each escape as a percent sign and two lower-case digits, and leaves letters,
// digits, -_.!*'() and /:~% as they are. The result is capped: 1365 blanks become 1365 × 3 = 4095
// characters, which still succeeds, while one more "a" makes 4096 and the conversion fails.
TEST(UrlTextCodec, UrlEncode) {
    const std::vector<Case> cases = {
        {"blank", " ", "%20"},
        {"line feed has a leading zero and lower-case digits", "\n", "%0a"},
        {"slash colon tilde stay", "/:~", "/:~"},
        {"percent is never escaped", "%", "%"},
        {"query characters", "a=1&b=2?x;y", "a%3d1%26b%3d2%3fx%3by"},
        {"plus comma quote hash dollar", "+,\"#$", "%2b%2c%22%23%24"},
        {"brackets backslash caret grave braces bar", "[\\]^`{|}", "%5b%5c%5d%5e%60%7b%7c%7d"},
        {"DEL and UTF-8 bytes", "\x7f\xc3\xbc", "%7f%c3%bc"},
        {"letters digits and safe marks", "Az09-_.!*'()", "Az09-_.!*'()"},
        {"result of exactly 4095 characters", std::string(1365, ' '), [] {
             // Builds the expected 4095-character text as "%20" repeated 1365 times, in a lambda
             // that runs at once.
             std::string s;
             for (int i = 0; i < 1365; ++i) s += "%20";
             return s;
         }()},
        {"result one over the limit", std::string(1365, ' ') + "a", std::nullopt},
    };
    // Both sides are optionals, so a row expecting nothing passes only when the encoder also
    // returns nothing.
    for (const Case& c : cases) EXPECT_EQ(UrlEncodeText(c.input), c.expected) << c.name;
}

// Decoding accepts hex digits in either case, leaves "+" alone, and fails on a percent sign that
// lacks two hex digits after it. For plain letters, 4095 bytes decode and 4096 do not.
TEST(UrlTextCodec, UrlDecode) {
    const std::vector<Case> cases = {
        {"lower-case digits", "%4a", "J"},
        {"upper-case digits", "%4A", "J"},
        {"plus stays plus", "a+b", "a+b"},
        {"text ending in a single percent", "abc%", std::nullopt},
        {"percent with one digit at the end", "abc%4", std::nullopt},
        {"percent followed by a non-digit", "%zz", std::nullopt},
        {"encoded query", "a%3d1%26b", "a=1&b"},
        {"UTF-8 bytes", "b%C3%BCcher", "b\xc3\xbc" "cher"},
        {"4095 bytes fit", std::string(4095, 'x'), std::string(4095, 'x')},
        {"4096 bytes do not", std::string(4096, 'x'), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlDecodeText(c.input), c.expected) << c.name;
}

// Groups of three bytes become four characters, with "=" padding a short final group: "f" becomes
// "Zg==".
TEST(UrlTextCodec, Base64) {
    EXPECT_EQ(Base64EncodeLines(""), "");
    EXPECT_EQ(Base64EncodeLines("f"), "Zg==");
    EXPECT_EQ(Base64EncodeLines("fo"), "Zm8=");
    EXPECT_EQ(Base64EncodeLines("foo"), "Zm9v");
    EXPECT_EQ(Base64EncodeLines(std::string("\0\xff\xfe", 3)), "AP/+");
    // 57 bytes make exactly one line with its break; 56 bytes a line without one.
    const std::string e57 = Base64EncodeLines(std::string(57, 'a'));
    ASSERT_EQ(e57.size(), 78u);
    EXPECT_EQ(e57.substr(76), "\r\n");
    EXPECT_EQ(Base64EncodeLines(std::string(56, 'a')).size(), 76u);
    // 115 bytes are 57 + 57 + 1: two full lines of 78, then "YQ==" (4 characters), giving 160. The
    // second break starts at 76 + 78 = 154.
    const std::string e115 = Base64EncodeLines(std::string(115, 'a'));
    EXPECT_EQ(e115.size(), 78u * 2 + 4);
    EXPECT_EQ(e115.find("\r\n", 78), 154u);

    // The lenient decoder skips anything outside the alphabet, padding included. So "Zg==Zg=="
    // reads as "ZgZg": 24 bits split into the bytes 0x66 ('f'), 0x06 and 0x60 ('`'). A lone final
    // "Y" gives only 6 bits, too few for a byte, so it is dropped.
    const std::vector<Case> decodes = {
        {"padded", "Zg==", "f"},
        {"unpadded two characters", "Zg", "f"},
        {"three characters", "Zm8", "fo"},
        {"blanks and line breaks inside", "Zm 9v\r\nYm\tFy", "foobar"},
        {"characters outside the alphabet are skipped", "Zm9v!!YmFy", "foobar"},
        {"padding in the middle is skipped", "Zg==Zg==", "f\x06`"},
        {"a lone last character gives nothing", "Zm9vY", "foo"},
        {"nothing but noise", "!!==", ""},
    };
    // Every row here has a value, because lenient decoding has no failing case to compare against.
    for (const Case& c : decodes) EXPECT_EQ(Base64DecodeLenient(c.input), *c.expected) << c.name;

    std::string all;
    // 7 is odd, so each run of 256 bytes takes every byte value. The 1000 bytes fill 17 lines of
    // 57 bytes with 31 left over, so the round trip also crosses line breaks.
    for (int i = 0; i < 1000; ++i) all += static_cast<char>(i * 7 % 256);
    EXPECT_EQ(Base64DecodeLenient(Base64EncodeLines(all)), all);
}

// Encoding gives two upper-case digits per byte. Decoding accepts either case, fails on an odd
// digit count, a non-hex character or a blank, and turns empty text into empty bytes.
TEST(UrlTextCodec, Hex) {
    EXPECT_EQ(HexEncodeBytes(std::string("\0\x0f\xab J", 5)), "000FAB204A");
    const std::vector<Case> cases = {
        {"upper-case", "4A4B", "JK"},
        {"lower-case", "4a4b", "JK"},
        {"mixed with a zero byte", "00fF", std::string("\0\xff", 2)},
        {"five digits (odd)", "4A4B4", std::nullopt},
        {"a bad character", "4G", std::nullopt},
        {"a blank between pairs", "4A 4B", std::nullopt},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HexDecodeText(c.input), c.expected) << c.name;
}

// Each test gets a fresh temporary folder. The clipboard is emptied so that a dialog's starting
// input never comes from an earlier test.
class UrlConvertDlgTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        QApplication::clipboard()->clear();
    }
    std::string PathOf(const char* name) const { return (m_dir.path() + "/" + name).toStdString(); }
    // An unreadable or missing file reads as "<missing>", so a check against real content fails
    // instead of comparing with empty text.
    static std::string ReadFile(const std::string& path) {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
    }
    static void WriteFile(const std::string& path, const std::string& bytes) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    QTemporaryDir m_dir;
    apptest::FakeFiles m_files;
};

// The dialog starts with the clipboard text as its input. Copy stays disabled until a conversion
// succeeds, and the result is left selected in the output.
TEST_F(UrlConvertDlgTest, OpensWithTheClipboardTextAndConvertsByItsButtons) {
    QApplication::clipboard()->setText("a b");
    CURLConvertDlg dlg;
    EXPECT_EQ(dlg.Input()->toPlainText(), "a b");
    EXPECT_FALSE(dlg.CopyAndCloseButton()->isEnabled());
    dlg.ConversionButton(CURLConvertDlg::UrlEncode)->click();
    EXPECT_EQ(dlg.Output()->toPlainText(), "a%20b");
    EXPECT_TRUE(dlg.Output()->textCursor().hasSelection());
    ASSERT_TRUE(dlg.CopyAndCloseButton()->isEnabled());
    dlg.CopyAndCloseButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "a%20b");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(UrlConvertDlgTest, ClearAllEmptiesTheWholeBoxNotJustItsSelection) {
    QApplication::clipboard()->setText("first line\nsecond line");
    CURLConvertDlg dlg;
    dlg.show();
    QPlainTextEdit* box = dlg.Input();
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);  // "first" selected
    box->setTextCursor(cursor);
    // Chosen from the box's context menu, as a user does.
    bool chosen = false;
    // Queued before the signal, this can only run once an event loop turns. If no popup is active
    // at that point, chosen stays false and the assertion below fails.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions())
            if (a->text() == "Clear All" && a->isEnabled()) {
                chosen = true;
                a->trigger();
            }
        menu->close();
    });
    emit box->customContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(box->toPlainText(), "");
}

// A failed conversion returns false, empties the output, disables copying and leaves the input
// untouched.
TEST_F(UrlConvertDlgTest, AFailureClearsTheEarlierOutputAndDisablesCopy) {
    CURLConvertDlg dlg;
    dlg.Input()->setPlainText("4A4B");
    ASSERT_TRUE(dlg.Convert(CURLConvertDlg::HexDecode));
    EXPECT_EQ(dlg.Output()->toPlainText(), "JK");
    dlg.Input()->setPlainText("4A4");
    EXPECT_FALSE(dlg.Convert(CURLConvertDlg::HexDecode));
    // "JK" still standing would read as the answer for "4A4".
    EXPECT_EQ(dlg.Output()->toPlainText(), "");
    EXPECT_FALSE(dlg.CopyAndCloseButton()->isEnabled());
    EXPECT_EQ(dlg.Input()->toPlainText(), "4A4");
    // Conversions of an empty input fail without asking for a file.
    dlg.Input()->clear();
    for (int c : {0, 1, 3, 5, 6, 7, 8, 9}) EXPECT_FALSE(dlg.Convert(c)) << c;
    EXPECT_TRUE(m_files.calls.empty());
}

// 300 bytes cover every byte value, and their Base64 form spans several 57-byte lines. The encoded
// output is moved into the input because decoding to a file reads the input box.
TEST_F(UrlConvertDlgTest, FileRoundTripsThroughBase64AndHex) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i % 256);
    const std::string source = PathOf("source.bin");
    WriteFile(source, bytes);
    for (auto [encode, decode] : {std::pair{CURLConvertDlg::Base64EncodeFile,
                                            CURLConvertDlg::Base64DecodeToFile},
                                  std::pair{CURLConvertDlg::HexEncodeFile,
                                            CURLConvertDlg::HexDecodeToFile}}) {
        CURLConvertDlg dlg;
        m_files.answer = source;
        ASSERT_TRUE(dlg.Convert(encode));
        dlg.Input()->setPlainText(dlg.Output()->toPlainText());
        // Each codec writes a different target, so a file left by the first pass cannot satisfy
        // the second.
        const std::string target = PathOf(encode == CURLConvertDlg::HexEncodeFile ? "h" : "b");
        m_files.answer = target;
        ASSERT_TRUE(dlg.Convert(decode));
        EXPECT_EQ(ReadFile(target), bytes) << encode;
        // Decoding to a file puts nothing in the output, yet copying stays enabled after the
        // success.
        EXPECT_EQ(dlg.Output()->toPlainText(), "");
        EXPECT_TRUE(dlg.CopyAndCloseButton()->isEnabled());
    }
}

// Encoding a file reads the chosen file, not the input box: "hi" is bytes 0x68 0x69, giving
// "6869".
TEST_F(UrlConvertDlgTest, EncodingAFileKeepsTheInputAndItsSelection) {
    const std::string source = PathOf("small.txt");
    WriteFile(source, "hi");
    CURLConvertDlg dlg;
    dlg.Input()->setPlainText("keep me");
    QTextCursor cursor = dlg.Input()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    dlg.Input()->setTextCursor(cursor);
    m_files.answer = source;
    ASSERT_TRUE(dlg.Convert(CURLConvertDlg::HexEncodeFile));
    EXPECT_EQ(dlg.Output()->toPlainText(), "6869");
    EXPECT_EQ(dlg.Input()->toPlainText(), "keep me");
    EXPECT_EQ(dlg.Input()->textCursor().selectedText(), "keep");
    // A cancelled dialog and a file that does not open are failures.
    m_files.answer = "";
    EXPECT_FALSE(dlg.Convert(CURLConvertDlg::Base64EncodeFile));
    m_files.answer = PathOf("missing");
    EXPECT_FALSE(dlg.Convert(CURLConvertDlg::Base64EncodeFile));
    // The earlier "6869" is gone after the failed file conversions.
    EXPECT_EQ(dlg.Output()->toPlainText(), "");
}

// Bad hex must be caught before the target is opened: "precious" survives, and a new path is not
// created.
TEST_F(UrlConvertDlgTest, BadHexWritesNoFileAndLeavesAnExistingOneAlone) {
    const std::string target = PathOf("existing.bin");
    WriteFile(target, "precious");
    CURLConvertDlg dlg;
    m_files.answer = target;
    for (const char* bad : {"4A4G", "4A4"}) {
        dlg.Input()->setPlainText(bad);
        EXPECT_FALSE(dlg.Convert(CURLConvertDlg::HexDecodeToFile)) << bad;
        EXPECT_EQ(ReadFile(target), "precious") << bad;
    }
    const std::string fresh = PathOf("fresh.bin");
    m_files.answer = fresh;
    // The input is still "4A4" from the loop's last pass, so this conversion fails too.
    EXPECT_FALSE(dlg.Convert(CURLConvertDlg::HexDecodeToFile));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(fresh)));
    EXPECT_FALSE(dlg.CopyAndCloseButton()->isEnabled());
    // An unwritable target is a failure too.
    dlg.Input()->setPlainText("4A");
    m_files.answer = PathOf("no/such/folder/x.bin");
    EXPECT_FALSE(dlg.Convert(CURLConvertDlg::HexDecodeToFile));
}

// The placement is stored under the dialog's Layout key when it closes and is read back by the
// next instance, whose size must match.
TEST_F(UrlConvertDlgTest, ThePlacementIsKeptInTheProfile) {
    {
        CURLConvertDlg dlg;
        dlg.resize(930, 540);  // above the width the two button rows need
        dlg.show();
        dlg.reject();
    }
    EXPECT_FALSE(QSettings().value("Layout/CURLConvertDlg/WindowPlacement").toByteArray().isEmpty());
    CURLConvertDlg again;
    EXPECT_EQ(again.size(), QSize(930, 540));
}

}  // namespace
