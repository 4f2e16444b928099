// Shared set-up of the grid tests: one QApplication, a profile in a temporary folder (never the
// user's), an item store as a plain map, items built by hand or from the HAR captures, and a
// model tester on every grid.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QString>
#include <QTreeView>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HttpItem.h"
#include "grid/GridControl.h"
#include "grid/ItemSource.h"

QApplication& GridTestApp();

class MapItems final : public ItemSource {
public:
    const HttpItem* Find(uint32_t id) const override {
        const auto it = Items.find(id);
        return it == Items.end() ? nullptr : it->second.get();
    }
    // A finished GET of url by "user"/"app *64", started at start ms, 100 ms long.
    HttpItem& Add(uint32_t id, const std::string& url, int64_t start = 1000);
    std::map<uint32_t, std::unique_ptr<HttpItem>> Items;
};

// Scheme, host (no port), path and query of url into the item, by the capture path's own
// splitter.
void SetItemUrl(HttpItem& item, const std::string& url);

// Every transaction of every HAR capture in the shared data folder, as the capture path would
// have stored it; ids from 1 in file order.
std::vector<std::unique_ptr<HttpItem>> LoadSharedHarItems();

// Fails the current test on any finding of the model tester.
class GridTestBase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void Watch(CGridControl& grid);
    static int ModelTestFailures();

    // The display text of a cell, by transaction id and column id.
    static QString Cell(CGridControl& grid, uint32_t id, int columnId);
    // A full batch as the main frame does it: add, then refresh keeping the selection.
    static void AddBatch(CGridControl& grid, const MapItems& items, uint32_t firstId,
                         uint32_t lastId, bool keepAll = true);

    // The view's own list of shown rows (entry by entry), its scroll range and its pixels are
    // what a layout of every row from scratch gives, and no such layout is pending that would
    // hide a list built wrong in place. The view is laid out anew on the way.
    static void ExpectRowsAsAFullLayoutGives(QTreeView* view, const std::string& when);

    MapItems m_items;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
};
