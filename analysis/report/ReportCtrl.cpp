// The report window: start page, the run shown a screen at a time, printing and preview.
#include "ReportCtrl.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextDocument>

#include "MachineInfo.h"
#include "ReportPageView.h"
#include "ReportPreview.h"
#include "ReportPrintPages.h"
#include "ReportProgress.h"
#include "app/Explorer.h"
#include "app/ProductInfo.h"
#include "app/UiSeams.h"

namespace {

constexpr int kReportControlId = 173;
// One step of a run: the event loop waits no longer than this on the report.
constexpr auto kSlice = std::chrono::milliseconds(20);
// The rows made before the window first shows the report: a screen and a few more.
constexpr size_t kFirstScreenExtraRows = 8;

ReportTable::Clock::time_point SliceEnd() { return ReportTable::Clock::now() + kSlice; }

}  // namespace

// Outside any namespace: the macro declares the resource's initialiser where it stands.
static void InitReportResources() { Q_INIT_RESOURCE(report); }

ReportFooterInfo CurrentReportFooterInfo() {
    ReportFooterInfo info;
    info.Application = GetProductTitle();
    info.Browser = {GetBrowserText()};
    info.Hardware = {GetProcessorName(), GetMemoryText(), GetDiskText()};
    info.Os = GetOsVersion();
    info.Now = std::time(nullptr);
    return info;
}

CReportCtrl::CReportCtrl(const std::vector<HttpItem*>* allItems, QWidget* parent)
    : QWidget(parent), AllItems(allItems), m_footerInfo(CurrentReportFooterInfo) {
    InitReportResources();
    m_customHeaders.fill("None");
    for (auto& choices : m_choices) choices = {"None"};
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_startPage = new CExplorer(this);
    m_view = new ReportPageView(m_page, this);
    m_stack->addWidget(m_startPage);
    m_stack->addWidget(m_view);
    // Links of the pages (the footer's web site) open in the desktop's browser, never in here.
    m_startPage->setOpenLinks(false);
    connect(m_startPage, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { Shell().Open(url.toString().toStdString()); });
    connect(m_view, &ReportPageView::LinkActivated, this,
            [](const QString& target) { Shell().Open(target.toStdString()); });
    m_buildTimer.setSingleShot(true);
    m_buildTimer.setInterval(0);
    connect(&m_buildTimer, &QTimer::timeout, this, &CReportCtrl::BuildSlice);
}

CReportCtrl::~CReportCtrl() = default;

bool CReportCtrl::Create(QWidget* parent) {
    if (!parent) return false;
    setParent(parent);
    setObjectName(QString::number(kReportControlId));
    show();
    ShowStartPage();
    return true;
}

void CReportCtrl::ShowStartPage() {
    QFile page(":/report/ReportStartPage.html");
    if (page.open(QIODevice::ReadOnly)) m_startPage->setHtml(QString::fromUtf8(page.readAll()));
    m_stack->setCurrentWidget(m_startPage);
}

bool CReportCtrl::ShowsStartPage() const { return m_stack->currentWidget() == m_startPage; }

bool CReportCtrl::Building() const { return m_buildTimer.isActive() || m_collectingNames; }

void CReportCtrl::ShowReport(int64_t firstTime, int64_t) {
    SaveSettings();
    FirstStartTime = firstTime;
    // The saved choices now; the header lists to choose from follow in steps.
    LoadSettings();
    StartHeaderNameLists();
    Refresh();
}

bool CReportCtrl::Refresh() {
    SaveSettings();
    BuildColumns();
    for (int i = 0; i < kReportCustomHeaderCount; ++i)
        SetReportCustomHeaderName(i, m_customHeaders[i]);
    static const std::vector<HttpItem*> none;
    m_table.Start(AllItems ? *AllItems : none, m_columns, FirstStartTime, GetReportSortType());

    const ReportFooterInfo info = m_footerInfo();
    char time[32] = {};
    const std::time_t now = info.Now;
    QString timeLine = ::ctime_r(&now, time) ? QString::fromLatin1(time).trimmed() : QString();
    const int32_t sort = GetReportSortType();
    const QString sortLine =
        sort != REPORT_SORT_NONE ? "Sort by: " + QString::fromStdString(GetSortLabel()) : QString();
    m_page.SetTexts(timeLine, sortLine, info);

    m_stack->setCurrentWidget(m_view);
    m_view->verticalScrollBar()->setValue(0);
    m_view->horizontalScrollBar()->setValue(0);
    // The first screen now, the rest from the event loop.
    m_table.Build(SliceEnd(), static_cast<size_t>(m_view->VisibleRows()) + kFirstScreenExtraRows);
    m_page.UpdateColumnWidths();
    m_view->PageChanged();
    if (!m_table.Finished() || m_collectingNames) m_buildTimer.start();
    return true;
}

void CReportCtrl::BuildSlice() {
    const auto end = SliceEnd();
    const size_t before = m_table.BuiltRows();
    if (!m_table.Finished()) m_table.Build(end);
    if (m_table.Finished() && m_collectingNames && CollectHeaderNames(end)) FinishHeaderNameLists();
    const bool widened = m_page.UpdateColumnWidths();
    // Repaint only when rows in view were made, or the columns changed.
    const auto firstShown = static_cast<size_t>(m_view->FirstVisibleRow());
    const auto lastShown = static_cast<size_t>(m_view->LastVisibleRow());
    if (widened) {
        m_view->PageChanged();
    } else if (m_table.BuiltRows() > firstShown && before <= lastShown) {
        m_view->viewport()->update();
    }
    if (!m_table.Finished() || m_collectingNames) m_buildTimer.start();
}

void CReportCtrl::NoteItemsCleared() {
    ++m_itemsGeneration;
    // The preview draws from the rows about to go.
    if (m_preview) m_preview->reject();
    m_buildTimer.stop();
    m_collectingNames = false;
    m_requestSet.clear();
    m_responseSet.clear();
    m_table.Clear();
    std::vector<const HttpItem*>().swap(ReportItems);
    m_page.UpdateColumnWidths();
    m_view->PageChanged();
}

void CReportCtrl::StartHeaderNameLists() {
    m_requestSet.clear();
    m_responseSet.clear();
    m_namesAt = 0;
    m_collectingNames = true;
}

void CReportCtrl::FinishHeaderNameLists() {
    m_collectingNames = false;
    m_requestNames.assign(m_requestSet.begin(), m_requestSet.end());
    m_responseNames.assign(m_responseSet.begin(), m_responseSet.end());
    m_requestSet.clear();
    m_responseSet.clear();
    // The current choices stay chosen against the new lists.
    for (int i = 0; i < kReportCustomHeaderCount; ++i) SelectChoice(i, m_customHeaders[i]);
    FillCombos();
    emit HeaderNameListsChanged();
}

void CReportCtrl::ChoosePageOrientation(QPrinter& printer) const {
    if (ShowsStartPage()) return;
    QPageLayout layout = printer.pageLayout();
    layout.setOrientation(QPageLayout::Portrait);
    const double portraitWidth = layout.paintRect(QPageLayout::Inch).width() * logicalDpiX();
    // Portrait while the columns fit it at a width that shows most of their texts.
    ReportPage page = m_page;
    page.SetWidestColumn(180);
    page.UpdateColumnWidths();
    printer.setPageOrientation(page.Width() > portraitWidth ? QPageLayout::Landscape
                                                            : QPageLayout::Portrait);
}

bool CReportCtrl::PrintTo(QPrinter& printer) {
    // The page's sizes are screen pixels: at a printer's 1200 dpi the text would shrink to a
    // tenth. At the screen's resolution the paper keeps the proportions of the screen (the
    // output stays vector text, so nothing is lost in sharpness).
    if (!printer.paintingActive()) printer.setResolution(logicalDpiY());
    if (ShowsStartPage()) {
        m_startPage->document()->print(&printer);
        return true;
    }
    const uint64_t generation = m_itemsGeneration;
    ReportProgress progress(this, QStringLiteral("Printing the report..."),
                            [this, generation] { return ItemsStillValid(generation); });
    // Every row's texts first: the background run may not be through yet.
    if (!BuildEveryRow(progress, 4.0)) return false;

    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const ReportPrintPages pages(m_page, m_table.RowCount(),
                                 QSizeF(printer.width(), printer.height()));
    for (int index = 0; index < pages.PageCount(); ++index) {
        if (!progress.Step(1.0 + 3.0 * index / pages.PageCount(), 4.0)) {
            printer.abort();
            return false;
        }
        if (index > 0) printer.newPage();
        pages.PaintPage(painter, index);
    }
    return painter.end();
}

void CReportCtrl::Print() {
    QPrinter printer(QPrinter::HighResolution);
    ChoosePageOrientation(printer);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) PrintTo(printer);
}

namespace {

// The start page cut into the paper's pages.
class DocumentPages final : public PreviewPages {
public:
    DocumentPages(const QTextDocument& shown, QSizeF paper) : m_document(shown.clone()) {
        m_document->setPageSize(paper);
    }
    int PageCount() const override { return m_document->pageCount(); }
    void PaintPage(QPainter& painter, int index) const override {
        const QSizeF size = m_document->pageSize();
        painter.save();
        painter.translate(0, -index * size.height());
        m_document->drawContents(&painter, QRectF(QPointF(0, index * size.height()), size));
        painter.restore();
    }

private:
    std::unique_ptr<QTextDocument> m_document;
};

}  // namespace

bool CReportCtrl::PrepareToPrint() {
    if (ShowsStartPage()) return true;
    const uint64_t generation = m_itemsGeneration;
    ReportProgress progress(this, QStringLiteral("Preparing the preview..."),
                            [this, generation] { return ItemsStillValid(generation); });
    return BuildEveryRow(progress, 1.0);
}

bool CReportCtrl::BuildEveryRow(ReportProgress& progress, double steps) {
    while (!m_table.Build(SliceEnd())) {
        if (!progress.Step(m_table.Progress(), steps)) return false;
    }
    m_page.UpdateColumnWidths();
    m_view->PageChanged();
    return true;
}

void CReportCtrl::PrintPreview() {
    // The rows' texts first, with progress: the background run may not be through yet.
    if (!PrepareToPrint()) return;
    QPrinter printer(QPrinter::HighResolution);
    ChoosePageOrientation(printer);
    const auto layout = [this](QPrinter& target) -> std::unique_ptr<PreviewPages> {
        // The same resolution as PrintTo gives the printer, so the preview shows its pages.
        target.setResolution(logicalDpiY());
        const QSizeF paper(target.width(), target.height());
        if (ShowsStartPage())
            return std::make_unique<DocumentPages>(*m_startPage->document(), paper);
        return std::make_unique<ReportPrintPages>(m_page, m_table.RowCount(), paper);
    };
    ReportPreviewDialog preview(
        printer, layout, [this](QPrinter& target) { return PrintTo(target); }, this);
    m_preview = &preview;
    preview.exec();
}

void CReportCtrl::SetFooterInfoSource(std::function<ReportFooterInfo()> source) {
    m_footerInfo = source ? std::move(source) : CurrentReportFooterInfo;
}
