/*
 * Fills two FrameViews callbacks that share one QPointer to the report control. reports builds the
 * control when the tab is made, and showReport forwards a time range to it. Because the QPointer
 * clears itself when the control is destroyed, showReport then does nothing.
 */
#include "ReportView.h"

#include <QPointer>
#include <memory>

#include "CaptureStore.h"
#include "ReportCtrl.h"
#include "ReportRibbon.h"
#include "frame/FrameCapture.h"
#include "frame/MainFrame.h"

void AddReportView(FrameViews& views, const std::function<CMainFrame*()>& frame) {
    // Shared so both lambdas see the control once reports has run. Until then, showReport is a
    // no-op.
    auto report = std::make_shared<QPointer<CReportCtrl>>();
    views.reports = [frame, report](QWidget* parent) -> QWidget* {
        CMainFrame* owner = frame();
        // No frame yet means no view.
        if (!owner) return nullptr;
        auto* control = new CReportCtrl(&owner->Store().Items());
        // A control that fails to create is deleted, and the shared pointer stays unset.
        if (!control->Create(parent)) {
            delete control;
            return nullptr;
        }
        *report = control;
        // The report lets go of the items before the capture frees them, shown or not.
        QObject::connect(owner->Capture(), &FrameCapture::ItemsCleared, control,
                         &CReportCtrl::NoteItemsCleared);
        AttachReportCommands(*owner, *control);
        return control;
    };
    views.showReport = [report](int64_t firstTime, int64_t lastTime) {
        if (CReportCtrl* control = *report) control->ShowReport(firstTime, lastTime);
    };
}
