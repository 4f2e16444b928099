/*
 * Supplies the version strings and a process-wide settings object built on first use.
 */
#include "ProductInfo.h"

#include "AppSettings.h"

#ifndef TW_PRODUCT_VERSION
// Without a build-supplied version, the title is the product name followed by a space.
#define TW_PRODUCT_VERSION ""
#endif

std::string GetProgramVersion() { return TW_PRODUCT_VERSION; }

std::string GetProductTitle() { return "Tracewell " + GetProgramVersion(); }

AppSettings& GlobalAppSettings() {
    static AppSettings settings;
    return settings;
}
