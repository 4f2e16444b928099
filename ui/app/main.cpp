#include <QApplication>

#include "ProductInfo.h"
#include "TracewellProApp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CTracewellProApp app(GlobalAppSettings(), FrameMainWindowFactory());
    if (!app.InitInstance()) return 0;
    return app.ExitInstance(QApplication::exec());
}
