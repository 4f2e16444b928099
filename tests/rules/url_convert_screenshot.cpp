// Test-only tool: opens the URL/Text Converter on the current display with a URL in its input
// box, runs URL Decode and saves a picture of the dialog. Usage: url_convert_screenshot OUT.png
#include <QApplication>
#include <QClipboard>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "URLConvertDlg.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    QApplication::clipboard()->setText(
        "https://example.org/search?q=caf%C3%A9%20au%20lait&lang=fr%2Dbe&x=%7B%22a%22%3A1%7D");
    CURLConvertDlg dlg;
    dlg.show();
    dlg.ConversionButton(CURLConvertDlg::UrlDecode)->click();
    int code = 1;
    QTimer::singleShot(500, [&] {
        code = dlg.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        dlg.reject();
    });
    dlg.exec();
    return code;
}
