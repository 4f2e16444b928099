#include "grid/GridIcons.h"

#include "kit/ribbonicons.h"

const std::vector<const char*>& GridIconNames() {
    static const std::vector<const char*> names = {
        "bookmark-new",                // bookmark
        "network-receive",             // incoming connection
        "folder",                      // folder of the URL tree
        "text-html",                   // Html
        "x-office-drawing",            // Css: the page's look
        "text-x-script",               // Script
        "x-office-spreadsheet",        // Json: data
        "x-office-document-template",  // Xml
        "text-x-generic",              // Text
        "image-x-generic",             // Image
        "video-x-generic",             // Flash
        "font-x-generic",              // Font
        "x-office-document",           // Pdf
        "application-x-executable",    // Binary
        "package-x-generic",           // Other
    };
    return names;
}

QList<QIcon> MakeGridIcons() {
    QList<QIcon> icons;
    for (const char* name : GridIconNames()) icons << LegibleIcon(QString::fromLatin1(name));
    return icons;
}
