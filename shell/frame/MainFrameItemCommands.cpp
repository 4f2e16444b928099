// Commands on the focused or selected items: the grids' context menu, the clipboard, the
// comparison of two transactions, and the hand-over of an item to a rule or submitter pane.
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "CaptureStore.h"
#include "FrameCapture.h"
#include "FrameIds.h"
#include "HttpHelpersContent.h"
#include "MainFrame.h"
#include "app/MessageBoxDlg.h"
#include "app/ShellUtils.h"
#include "grid/GridControl.h"
#include "kit/ribboncommands.h"

namespace {

using namespace FrameId;

// Which parts of an item a compare file holds, by compare mode.
struct CompareForm {
    bool headers;
    bool content;
};
constexpr CompareForm kCompareForms[] = {{true, false}, {false, true}, {true, true}};

}  // namespace

// Binds each item command to its handler. The seven rule and submitter commands share one handler
// and differ only by the tool pane id passed in. The three compare commands pass modes 0, 1 and 2,
// which index kCompareForms.
void CMainFrame::AttachItemCommands() {
    CommandRegistry& c = *m_commands;
    c.Attach(CmdCopyUrl, [this] { CopyUrl(); });
    c.Attach(CmdCopyRow, [this] { CopyRow(); });
    c.Attach(CmdCopyImage, [this] { CopyImage(); });
    for (const auto& [command, pane] :
         {std::pair{CmdEditAndReply, 1014}, std::pair{CmdCreateHighlightingRule, 1011},
          std::pair{CmdCreateFilteringRule, 1012}, std::pair{CmdCreateBookmarkRule, 1013},
          std::pair{CmdCreateAutoResponderRule, 1015}, std::pair{CmdCreateHttpModifierRule, 1016},
          std::pair{CmdCreateTcpRedirectorRule, 1017}}) {
        // A lambda cannot capture a structured binding before C++20, so the pane id is copied into
        // a plain local first.
        const int id = pane;
        c.Attach(command, [this, id] { ShowItemOnToolPane(id); });
    }
    c.Attach(CmdCompareHeaders, [this] { CompareSelectedItems(0); });
    c.Attach(CmdCompareContent, [this] { CompareSelectedItems(1); });
    c.Attach(CmdCompareAll, [this] { CompareSelectedItems(2); });
    c.Attach(CmdSaveSelectedSummary, [this] { ExportSelected(ExportKind::SummaryTsv); });
    c.Attach(CmdSaveSelectedHeaders, [this] { ExportSelected(ExportKind::Headers); });
    c.Attach(CmdSaveSelectedChronological,
             [this] { ExportSelected(ExportKind::ContentChronological); });
    c.Attach(CmdSaveSelectedStructure, [this] { ExportSelected(ExportKind::ContentStructure); });
}

// ---------------------------------------------------------------------------------------------
// Context menu

std::unique_ptr<QMenu> CMainFrame::CreateGridContextMenu() {
    // Runs before the menu is built, because the menu shows the registry's shared actions in
    // whatever state they are in.
    UpdateCommandStates();
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("GridContextMenu"));
    // Each entry is the registry's own action, so choosing it runs the handler attached in
    // AttachItemCommands. Adding an action to a menu does not pass its ownership to the menu.
    auto add = [this](QMenu* m, int id) { m->addAction(m_commands->Action(id)); };
    add(menu.get(), CmdCopyUrl);
    add(menu.get(), CmdCopyRow);
    // Offered only for a response the image view can decode.
    const HttpItem* focused = GetSelectedItem();
    // The seam itself is checked before it is called. When IsImageContent is unset, Copy Image is
    // left out.
    if (focused && m_seams.IsImageContent && m_seams.IsImageContent(*focused))
        add(menu.get(), CmdCopyImage);
    menu->addSeparator();
    for (int id : {CmdEditAndReply, CmdCreateFilteringRule, CmdCreateAutoResponderRule,
                   CmdCreateHttpModifierRule, CmdCreateTcpRedirectorRule})
        add(menu.get(), id);
    menu->addSeparator();
    add(menu.get(), CmdCreateHighlightingRule);
    add(menu.get(), CmdCreateBookmarkRule);
    menu->addSeparator();
    QMenu* compare = menu->addMenu(QStringLiteral("Compare Items"));
    for (int id : {CmdCompareHeaders, CmdCompareContent, CmdCompareAll}) add(compare, id);
    QMenu* listMode = menu->addMenu(QStringLiteral("List Mode"));
    for (int id : {CmdFlatListMode, CmdTreeListMode}) add(listMode, id);
    menu->addSeparator();
    QMenu* save = menu->addMenu(QStringLiteral("Save Selected Items"));
    for (int id : {CmdSaveSelectedSummary, CmdSaveSelectedHeaders, CmdSaveSelectedChronological,
                   CmdSaveSelectedStructure})
        add(save, id);
    add(menu.get(), CmdHideSelectedItems);
    add(menu.get(), CmdClear);
    return menu;
}

void CMainFrame::OnGridRightClick(CGridControl* grid, const QPoint& globalPos) {
    // Right-clicks from a grid that is not the current one are ignored, because the commands act
    // on the current grid's selection.
    if (grid != GetCurrentGrid()) return;
    std::unique_ptr<QMenu> menu = CreateGridContextMenu();
    // exec blocks until the menu closes. The unique_ptr keeps the menu alive for the whole
    // interaction and deletes it when this returns.
    menu->exec(globalPos);
}

// ---------------------------------------------------------------------------------------------
// Clipboard

void CMainFrame::CopyUrl() {
    const HttpItem* item = GetSelectedItem();
    if (!item) return;
    // The bytes are decoded as UTF-8 with an explicit length, so Url does not have to end in a
    // null.
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(item->Url.data(), static_cast<int>(item->Url.size())));
}

void CMainFrame::CopyRow() {
    CGridControl* grid = GetCurrentGrid();
    // Needs a selected item as well as a grid. When the selected rows give no text, the clipboard
    // keeps its old contents.
    if (!grid || !GetSelectedItem()) return;
    const QString text = grid->Grid->SelectedRowsText();
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void CMainFrame::CopyImage() {
    const HttpItem* item = GetSelectedItem();
    // When the LoadItemImage seam is unset, the command does nothing.
    if (!item || !m_seams.LoadItemImage) return;
    const QImage image = m_seams.LoadItemImage(*item);
    // An item that does not decode copies nothing, and says nothing.
    if (image.isNull()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setImage(image);
    // The clipboard takes the data without a result; reading it back is how a refusal shows.
    const QMimeData* data = clipboard->mimeData();
    if (!data || !data->hasImage())
        ShowMessage(false, kIconError, "Unable to set Clipboard data", this);
}

// ---------------------------------------------------------------------------------------------
// Compare

void CMainFrame::CompareSelectedItems(int mode) {
    // This also guards the index into kCompareForms inside WriteCompareFile.
    if (mode < 0 || mode > 2) return;
    const std::string tool = FindWinMerge();
    if (tool.empty()) return;  // the user was told how to get one
    CGridControl* grid = GetCurrentGrid();
    if (!grid) return;
    const std::vector<uint32_t> ids = grid->GetSelectedItemIds();
    // Exactly two selected items are compared. Any other count returns without a message.
    if (ids.size() != 2) return;
    const HttpItem* a = Store().FindItemById(ids[0]);
    const HttpItem* b = Store().FindItemById(ids[1]);
    // An id the grid reports may have no item in the store; if either lookup fails, nothing is
    // compared.
    if (!a || !b) return;

    // A private folder per comparison: nobody else can read or replace the files, and they go
    // with the folder when the tool ends, or with the frame at the latest.
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                  QStringLiteral("/tracewell-compare-XXXXXX"));
    if (!folder->isValid()) {
        ShowMessage(false, kIconError,
                    "Unable to create a temporary folder for the comparison: " +
                        folder->errorString().toStdString(),
                    this);
        return;
    }
    const std::string path = folder->path().toUtf8().toStdString();
    std::string fileA, fileB;
    // When the first file fails, the second is not written. The folder is still owned by the local
    // unique_ptr, so returning deletes it together with any file already written.
    if (!WriteCompareFile(*a, mode, path, &fileA) || !WriteCompareFile(*b, mode, path, &fileB))
        return;
    // This pointer only identifies the folder after ownership moves into m_compareDirs. It is
    // compared, never dereferenced.
    const QTemporaryDir* key = folder.get();
    m_compareDirs.push_back(std::move(folder));
    // The completion callback may run after the frame is gone. QPointer is null by then, so the
    // release is skipped and the folder goes with m_compareDirs.
    QPointer<CMainFrame> self(this);
    // Each path is wrapped in double quotes, so a temp path containing spaces still reaches the
    // tool as a single argument.
    const std::string parameters = " \"" + fileA + "\" \"" + fileB + "\"";
    // If the tool does not start, the folder is released here instead of waiting for the callback.
    if (!RunWithParameters(tool, parameters, [self, key] {
            if (self) self->ReleaseCompareFolder(key);
        }))
        ReleaseCompareFolder(key);
}

bool CMainFrame::WriteCompareFile(const HttpItem& item, int mode, const std::string& folder,
                                  std::string* path) {
    if (mode < 0 || mode > 2) return false;
    // The file is named after the item id; item 42 gives "<folder>/http42.txt". The two items
    // compared have different ids, so they get different files.
    const std::string name = folder + "/http" + std::to_string(item.Id) + ".txt";
    // errno is cleared first so that a value left by an earlier call is not reported as this
    // failure's reason. If the stream fails without setting errno, the generic reason is used.
    errno = 0;
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    const CompareForm form = kCompareForms[mode];
    // WriteItemToFile is reached only when the file opened. The form for the mode decides whether
    // headers, content or both are written.
    bool ok = file.is_open() && WriteItemToFile(file, &item, form.headers, form.content);
    if (ok) {
        // close flushes the buffered data. A failure in that last write shows only in fail()
        // afterwards, so success is checked after closing.
        file.close();
        ok = !file.fail();
    }
    if (!ok) {
        const int error = errno;
        const std::string reason =
            error != 0 ? std::strerror(error) : "the file could not be written";
        ShowMessage(false, kIconError, "Unable to write the file \"" + name + "\": " + reason,
                    this);
        return false;
    }
    // The caller may pass null when it does not need the path.
    if (path) *path = name;
    return true;
}

// Searches by address. A pointer that is already released is not found and is ignored, so
// releasing twice does nothing.
void CMainFrame::ReleaseCompareFolder(const QTemporaryDir* dir) {
    for (auto it = m_compareDirs.begin(); it != m_compareDirs.end(); ++it) {
        if (it->get() == dir) {
            m_compareDirs.erase(it);  // removes the folder and its files
            return;
        }
    }
}
