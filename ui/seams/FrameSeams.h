// Where the frame's commands reach code that lives outside the frame: the exports, the find
// dialogs, the tool dialogs, the rule and submitter panes, the image decoder. The frame owns one
// FrameSeams (CMainFrame::Seams()); whoever builds a target fills its slot once, at start-up, for
// example in FrameMainWindowFactory. Declared here, below every feature, so that a feature fills
// its slot without including the frame. An empty slot makes its command do nothing visible: the
// command exists, keeps its enabler and shortcut, and simply has no effect yet.
#pragma once

#include <QColor>
#include <QImage>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HttpItem.h"

class CGridControl;
class QWidget;

// The four forms of the grid exports, for all items (ribbon) or the selected ones (context menu).
enum class ExportKind {
    SummaryTsv,            // "summary.tsv"
    Headers,               // "headers.txt"
    ContentChronological,  // every body in one folder, in arrival order
    ContentStructure,      // every body in a folder tree of hosts and paths
};

struct FrameSeams {
    // --- Grid exports --------------------------------------------------------------------------
    // Writes the items in one of the four forms; asks the user for the file or folder itself.
    std::function<void(ExportKind kind, const std::vector<HttpItem*>& items, QWidget* parent)>
        ExportItems;
    // The current grid's rows to a workbook.
    std::function<void(CGridControl* grid, QWidget* parent)> ExportToExcel;

    // --- Find dialogs --------------------------------------------------------------------------
    // Find in List: closes the Advanced Search dialog, opens (or brings back) the Find dialog on
    // the grid and puts the focus into its text field.
    std::function<void(CGridControl* grid, QWidget* parent)> FindInList;
    // Advanced Search: the same the other way round.
    std::function<void(CGridControl* grid, QWidget* parent)> AdvancedSearch;
    // Find Next: searches again with whichever dialog exists and has a text; false when neither
    // does, and the frame then opens Find in List.
    std::function<bool()> FindNext;
    // After Clear both dialogs search from the first row again.
    std::function<void()> ResetSearchPositions;
    // Opens the grid's quick filter box.
    std::function<void(CGridControl* grid)> QuickFind;

    // --- Tool dialogs --------------------------------------------------------------------------
    // The URL/Text Converter, modal.
    std::function<void(QWidget* parent)> UrlTextConverter;
    // The HTTP Engine Settings dialog, modal; it changes and sends the settings document itself.
    std::function<void(QWidget* parent)> EngineSettings;

    // --- Panes ---------------------------------------------------------------------------------
    // Shows one item on a pane's window (the pane is already shown): on the rule panes a new rule
    // made from the item, on the HTTP Submitter the item's request to edit and send again. A
    // window built on CPaneBase takes the item through its own ShowItem; this slot serves only
    // windows that are not.
    std::function<void(int paneId, QWidget* paneWindow, HttpItem* item)> ShowItemOnPane;

    // --- Colours -------------------------------------------------------------------------------
    // The colour dialog of the "More Colors" commands: the colour chosen, or nothing when the
    // user cancelled. Unset: Qt's colour dialog.
    std::function<std::optional<QColor>(const QColor& initial, QWidget* parent)> ChooseColor;

    // --- Images --------------------------------------------------------------------------------
    // Whether the item's response is an image the image view can decode; Copy Image is offered
    // only then.
    std::function<bool(const HttpItem& item)> IsImageContent;
    // The decoded response image; a null image when it does not decode.
    std::function<QImage(const HttpItem& item)> LoadItemImage;
};
