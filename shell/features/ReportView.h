// Puts the report window into the main frame's "Reports" tab. The frame knows its views only
// through FrameViews; this is where the report view and the frame meet, so the Reports ribbon
// commands can be attached here as well (CReportCtrl offers every one as a plain call).
#pragma once

#include <functional>

#include "seams/FrameViews.h"

class CMainFrame;

// frame answers the frame once it exists: the views are made inside CMainFrame::Create.
void AddReportView(FrameViews& views, const std::function<CMainFrame*()>& frame);
