// Find in List and Advanced Search: modeless dialogs that find the next row of a request grid
// whose cells (Find in List) or whose transaction's headers and bodies (Advanced Search) hold a
// text. Both look at the rows as the grid shows them (sorted, grouped, filtered; rows inside
// folded folders too), start after the last hit, wrap around once, and say "The specified text
// was not found." when nothing is left. A search that takes longer than a moment runs in slices
// with a progress dialog and Cancel (SlicedTask).
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "find/ItemSearch.h"
#include "kit/slicedtask.h"

class CGridControl;
class QCheckBox;
class QComboBox;
class QDeadlineTimer;
class QLabel;
class QLineEdit;
class QPushButton;

class CFindGridDlgBase : public QDialog {
    Q_OBJECT
public:
    ~CFindGridDlgBase() override;
    CFindGridDlgBase(const CFindGridDlgBase&) = delete;
    CFindGridDlgBase& operator=(const CFindGridDlgBase&) = delete;

    // Searches from SearchPosition on (the "Find" button).
    void OnFind();
    // The dialog has a text to search for.
    bool HasSearchText() const;
    bool Searching() const { return m_task.Running(); }
    // Stops a running search; the next one starts at SearchPosition.
    void CancelSearch() { m_task.Cancel(); }
    SlicedTask& Task() { return m_task; }

    int32_t SearchPosition = 0;  // index of the next row to look at
    QPointer<CGridControl> Grid;

    QLineEdit* FindWhat = nullptr;        // 1018
    QComboBox* FindWhere = nullptr;       // 1022
    QCheckBox* MatchCase = nullptr;       // 1020
    QCheckBox* WholeWord = nullptr;       // 1021
    QPushButton* FindButton = nullptr;    // 1019
    QPushButton* CancelButton = nullptr;  // 2

protected:
    enum class RowResult { Hit, Miss, More };

    CFindGridDlgBase(const QString& caption, QWidget* parent);
    // A new search with these options is about to test rows.
    virtual void BeginRows(const TextSearcher& searcher) = 0;
    // Tests one row (record, with its item data); More when the deadline passed within it.
    virtual RowResult TestRow(uint32_t record, uint32_t itemData,
                              const QDeadlineTimer& deadline) = 0;
    virtual QString ProgressText() const = 0;

private:
    void Run(bool wrap);
    bool Step(const QDeadlineTimer& deadline);
    void Finished(bool wrap);

    SlicedTask m_task;
    std::unique_ptr<TextSearcher> m_searcher;
    std::vector<std::pair<uint32_t, uint32_t>> m_rows;  // record, item data, in row order
    int64_t m_hitRecord = -1;
};

// Find in List (dialog 139): the cells of every column, or of one column by its caption.
class CFindGridDlg final : public CFindGridDlgBase {
    Q_OBJECT
public:
    explicit CFindGridDlg(QWidget* parent = nullptr);
    // Attaches the grid and fills "Find where" with "Everywhere" and its columns' captions.
    void SetGrid(CGridControl* grid);

protected:
    void BeginRows(const TextSearcher& searcher) override;
    RowResult TestRow(uint32_t record, uint32_t itemData, const QDeadlineTimer& deadline) override;
    QString ProgressText() const override;

private:
    const TextSearcher* m_searcher = nullptr;
    std::vector<int> m_columns;
};

// Advanced Search (dialog 153): request and response headers, then request and response bodies.
class CFindGridContentDlg final : public CFindGridDlgBase {
    Q_OBJECT
public:
    explicit CFindGridContentDlg(QWidget* parent = nullptr);

protected:
    void BeginRows(const TextSearcher& searcher) override;
    RowResult TestRow(uint32_t record, uint32_t itemData, const QDeadlineTimer& deadline) override;
    QString ProgressText() const override;

private:
    std::unique_ptr<ItemSearch> m_item;
};
