// tw_docpdf: renders a help document written in HTML (the rich-text subset that Qt's text
// document reads) into an A4 PDF. The build makes the installed help documents with it, so their
// text lives in the repository as plain HTML and the PDF is never edited by hand.
//
//   tw_docpdf INPUT.html OUTPUT.pdf
//
// Runs on any Qt platform; the build uses the offscreen one, so no display is needed.
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tw_docpdf INPUT.html OUTPUT.pdf\n");
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tw_docpdf: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    document.setHtml(QString::fromUtf8(input.readAll()));

    // Written to a temporary name first, so that a failed run never leaves a partial document
    // that the build would take for finished.
    const QString output = QString::fromLocal8Bit(argv[2]);
    const QString partial = output + QStringLiteral(".part");
    {
        QPdfWriter writer(partial);
        writer.setTitle(document.metaInformation(QTextDocument::DocumentTitle));
        writer.setCreator(QStringLiteral("Tracewell"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
        document.print(&writer);
    }
    QFile::remove(output);
    if (QFile(partial).size() == 0 || !QFile::rename(partial, output)) {
        std::fprintf(stderr, "tw_docpdf: cannot write %s\n", argv[2]);
        QFile::remove(partial);
        return 1;
    }
    return 0;
}
