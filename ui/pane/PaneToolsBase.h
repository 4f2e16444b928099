// The thin window that hosts one pane dialog (a CPaneBaseDlg) in a docking pane: it owns the
// dialog, creates it as its only child when its own window is created, keeps it filling the
// client area, and forwards the selection and the theme to it.
//
// Making a new dialog pane: write YourDlg deriving from CPaneBaseDlg (or CPaneBaseGridDlg), then
// in CreatePaneObject (shell/features/PaneCatalog.cpp) return
// new CPaneToolsBase<YourDlg>(arguments of YourDlg's constructor) for your pane id. The frame
// calls Create when the pane is first shown.
#pragma once

#include <QVBoxLayout>
#include <type_traits>
#include <utility>

#include "PaneBase.h"
#include "PaneBaseDlg.h"

template <class T>
class CPaneToolsBase final : public CPaneWindow {
    static_assert(std::is_base_of_v<CPaneBaseDlg, T>, "a hosted pane dialog is a CPaneBaseDlg");

public:
    template <class... Args>
    explicit CPaneToolsBase(Args&&... args) : Dialog(std::forward<Args>(args)...) {
        Dialog.hide();
    }
    CPaneToolsBase(const CPaneToolsBase&) = delete;
    CPaneToolsBase& operator=(const CPaneToolsBase&) = delete;

    void ShowItems(const std::vector<HttpItem*>& items) override { Dialog.ShowItems(items); }
    void ShowItem(HttpItem* item) override { Dialog.ShowItem(item); }
    void ApplyTheme(int themeStyle, int reportTheme) override {
        Dialog.SetTheme(themeStyle, reportTheme);
    }

    // Destroyed before the window it sits in, which then has no child left to delete.
    T Dialog;

protected:
    bool OnCreate() override {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        Dialog.setParent(this);
        layout->addWidget(&Dialog);
        Dialog.InitDialog();
        Dialog.show();
        return true;
    }
};
