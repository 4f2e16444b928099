// The report window: start page, refresh into a private folder, printing and preview.
#include "ReportCtrl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include "MachineInfo.h"
#include "app/MessageBoxDlg.h"
#include "app/ProductInfo.h"
#include "app/UiSeams.h"
#include "kit/waitcursor.h"

namespace {

constexpr int kReportControlId = 173;
constexpr const char* kReportFileName = "report.html";

}  // namespace

// Outside any namespace: the macro declares the resource's initialiser where it stands.
static void InitReportResources() { Q_INIT_RESOURCE(report); }

ReportFooterInfo CurrentReportFooterInfo() {
    ReportFooterInfo info;
    info.Application = GetProductTitle();
    info.Browser = {GetFirefoxVersion()};
    info.Hardware = {GetProcessorName(), GetMemoryText(), GetDiskText()};
    info.Os = GetOsVersion();
    info.Now = std::time(nullptr);
    return info;
}

CReportCtrl::CReportCtrl(const std::vector<HttpItem*>* allItems, QWidget* parent)
    : CExplorer(parent), AllItems(allItems), m_footerInfo(CurrentReportFooterInfo) {
    InitReportResources();
    m_customHeaders.fill("None");
    for (auto& choices : m_choices) choices = {"None"};
    // Links of the page (the footer's web site) open in the desktop's browser, never in here.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { Shell().Open(url.toString().toStdString()); });
}

CReportCtrl::~CReportCtrl() = default;

bool CReportCtrl::Create(QWidget* parent) {
    if (!CExplorer::Create(QString(), QRect(), parent, kReportControlId)) return false;
    ShowStartPage();
    return true;
}

void CReportCtrl::ShowStartPage() {
    QFile page(":/report/ReportStartPage.html");
    if (page.open(QIODevice::ReadOnly)) setHtml(QString::fromUtf8(page.readAll()));
}

void CReportCtrl::ShowReport(int64_t firstTime, int64_t) {
    SaveSettings();
    FirstStartTime = firstTime;
    UpdateHeaderNameLists();
    Refresh();
}

std::string CReportCtrl::ReportFilePath() const {
    return m_tempDir ? (m_tempDir->path() + "/" + kReportFileName).toStdString() : std::string();
}

bool CReportCtrl::Refresh() {
    WaitCursor wait;
    // A folder of this process's own (mode 0700, a fresh name): a shared folder with a fixed
    // file name would let another user plant a link there and have the report written through it.
    // Made again when a cleaner of the temporary folder took it away meanwhile.
    if (!m_tempDir || !QDir(m_tempDir->path()).exists()) {
        auto folder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + "/tracewell-report-XXXXXX");
        if (!folder->isValid()) {
            ShowMessage(false, kIconError,
                        "The report could not be shown: no temporary folder could be created (" +
                            folder->errorString().toStdString() + ").",
                        this);
            return false;
        }
        m_tempDir = std::move(folder);
    }
    const std::string path = ReportFilePath();
    if (!ExportHtml(path)) return false;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    if (source() == url)
        reload();
    else
        setSource(url);
    return true;
}

void CReportCtrl::PrintTo(QPrinter& printer) {
    // The page's style gives its sizes in pixels, which the document lays out as pixels of the
    // device it prints on: at a printer's 1200 dpi the text would shrink to a tenth. At the
    // screen's resolution the printed report keeps the proportions it has on screen (the output
    // stays vector text, so nothing is lost in sharpness).
    if (!printer.paintingActive()) printer.setResolution(logicalDpiY());
    document()->print(&printer);
}

void CReportCtrl::Print() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) PrintTo(printer);
}

void CReportCtrl::PrintPreview() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { PrintTo(*target); });
    preview.exec();
}

void CReportCtrl::SetFooterInfoSource(std::function<ReportFooterInfo()> source) {
    m_footerInfo = source ? std::move(source) : CurrentReportFooterInfo;
}
