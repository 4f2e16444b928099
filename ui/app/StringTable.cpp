/*
 * Looks up the program's fixed texts by numeric id in a sorted table that is built once, on the
 * first call.
 */
#include "StringTable.h"

#include <map>

namespace {

// A function-local static, so the map is built on first use and its initialisation is thread-safe
// since C++11. The texts point to string literals, which live for the whole program.
const std::map<unsigned, const char*>& Table() {
    static const std::map<unsigned, const char*> table = {
        // The version is set once, in the build.
        {128, "Tracewell v" TW_PRODUCT_VERSION},
        {145, "The specified text was not found."},
        {167, "Cannot save data."},
        {168, "Cannot load data."},
        {169, "All captured data will be lost. Are you sure to continue?"},
        {170, "&Diagrams"},
        {173, "&Reports"},
        {23371, "%.1f Sec"},
        {23372, "%d Requests"},
        {23375, "%.1f Kb"},
        {23380, "The Tracewell window can be opened anytime by double clicking on the icon here"},
        {23389, "Simple 2D Bar"},
        {23390, "Simple 3D Bar"},
        {23397, "Simple 2D Area"},
        {23398, "Simple 3D Area"},
        {23451, "Content Type"},
        {23459, "Main"},
        {23460, "User"},
        {23461, "Application"},
        {23462, "User-Agent"},
        {23463, "Duration (sec)"},
        {23464, "Speed (kb/sec)"},
        {23465, "URL"},
        {23466, "Server"},
        {23467, "Referer"},
        {23468, "Header Size (kb)"},
        {23469, "Content Encoding"},
        {23470, "Content Size (kb)"},
        {23473, "Status"},
        {23476, "Request Details"},
        {23477, "Response Details"},
        {23478,
         "Important: browsers tend to cache Internet connections, therefore it maybe required to "
         "restart your browser for changes to take effect. "},
        {32849, "Total Size (kb)"},
        {32859, "Comment"},
        {57344, "TracewellPro"},
    };
    return table;
}

}  // namespace

std::string LoadStringText(unsigned id) {
    const auto& table = Table();
    auto it = table.find(id);
    // A missing id gives an empty string rather than a null pointer, so callers can use the result
    // directly.
    return it == table.end() ? std::string() : std::string(it->second);
}
