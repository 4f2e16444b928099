/*
 * Runs the Qt application: builds the app object with global settings and a report-view window,
 * then returns ExitInstance's code.
 */
#include <QApplication>

#include "ProductInfo.h"
#include "ReportView.h"
#include "TracewellProApp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CTracewellProApp app(
        GlobalAppSettings(),
        FrameMainWindowFactory([](FrameViews& views, auto frame) { AddReportView(views, frame); }));
    if (!app.InitInstance()) return 0;
    return app.ExitInstance(QApplication::exec());
}
