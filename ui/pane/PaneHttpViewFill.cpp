// Filling the views of the details panes: the header grid, the texts, the cookie, form-data and
// parameter grids, the body views and the totals of a multiple selection.
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "HttpHelpers.h"
#include "PaneHttpView.h"
#include "app/StringTable.h"
#include "kit/propertygrid.h"
#include "views/ContentViews.h"
#include "views/ImageViewer.h"
#include "views/SyntaxEditor.h"
#include "views/SyntaxKind.h"
#include "views/XmlJsonViewer.h"

namespace {

// String-table number of the title of the single category that the header, cookie and parameter
// grids put their rows under; MainCategoryName loads its text.
constexpr unsigned kMainCategory = 23459;
// Size in bytes of the buffer handed to PercentDecode, which also receives this number as its
// capacity.
constexpr int kDecodeCapacity = 4096;

// The header names that carry cookies on the pane's side.
bool IsCookieHeader(const std::string& name, bool request) {
    // The match ignores case, so "SET-COOKIE" also matches. A request pane takes only Cookie and
    // Cookie2, and a response pane only Set-Cookie and Set-Cookie2.
    const std::string lower = LowerCase(name);
    return request ? (lower == "cookie" || lower == "cookie2")
                   : (lower == "set-cookie" || lower == "set-cookie2");
}

QString MainCategoryName() { return QString::fromStdString(LoadStringText(kMainCategory)); }

// Names that are equal apart from case, such as "accept" and "Accept", compare equal, so the
// stable sort in FillHeaderGrid keeps them in their captured order.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return LowerCase(a) < LowerCase(b);
}

// The body as the text views show it: as text when it looks like text, else as a hex dump that
// must not wrap.
struct BodyText {
    std::string text;
    bool forceNoWrap = false;
};

BodyText BodyOf(const ContentPacketList& content) {
    if (IsTextContent(content)) return {ContentToText(content), false};
    return {ContentToHex(content), true};
}

// Divides by 1024 and prints three decimals: 1536 bytes gives "1.500 kb".
QString Kilobytes(int64_t bytes) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f kb", static_cast<double>(bytes) / 1024.0);
    return QString::fromLatin1(buffer);
}

}  // namespace

void CPaneHttpView::FillHeaderGrid(const HttpItem* item) {
    if (!HeaderGrid) return;
    PropertyGrid& grid = *HeaderGrid;
    // NoSort keeps rows in insertion order, so the start line stays above the sorted fields;
    // FillSummaryGrid switches the same grid to Categorized.
    grid.SetSortMode(PropertyGridSort::NoSort);
    grid.BeginUpdate();
    grid.ResetContent();
    std::string block = item ? HeaderText(*item).str() : std::string();
    std::string line;
    // The first line popped is the request or status line. It is shown whole under "[Request]" or
    // "[Response]" and is never split into a name and a value; without an item the grid is only
    // cleared and gets no category.
    if (item && PopHeaderLine(block, line)) {
        PropertyGridItem* category = grid.AddCategory(MainCategoryName());
        grid.Expand(category);
        AddGridRow(grid, category, PaneKind == RequestPane ? "[Request]" : "[Response]", line);
        std::vector<std::pair<std::string, std::string>> fields;
        std::string name;
        std::string value;
        // Lines that SplitHeaderLine rejects are left out of the grid.
        while (PopHeaderLine(block, line))
            if (SplitHeaderLine(line, name, value)) fields.emplace_back(name, value);
        // stable_sort keeps repeated headers, such as two Set-Cookie lines, in their captured
        // order.
        std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
            return LessIgnoringCase(a.first, b.first);
        });
        for (const auto& [fieldName, fieldValue] : fields)
            AddGridRow(grid, category, fieldName, fieldValue);
    }
    grid.EndUpdate();
}

void CPaneHttpView::FillContent(const HttpItem* item) {
    if (!ContentEditor) return;
    ContentEditor->Clear();
    if (!item) return;
    // The syntax kind comes from the header text and drives both FormatContent and the editor's
    // highlighting.
    const int kind = GetSyntaxKind(HeaderText(*item));
    const ContentPacketList& content = Content(*item);
    BodyText body = BodyOf(content);
    // Only text is reformatted for its kind; a hex dump is shown as produced.
    if (!body.forceNoWrap) body.text = FormatContent(body.text, kind);
    ContentEditor->SetText(std::string_view(body.text), kind, body.forceNoWrap);
    // A finished transaction may announce a body of which the capture holds nothing (a HAR
    // file that kept only its size): an empty view alone would look like a fault of the view.
    const int32_t announced = ContentSize(*item);
    if (content.empty() && announced > 0 && item->Times.GetEndTime() != 0)
        ContentEditor->ShowNote(
            QObject::tr("No content was captured: the transaction announced %1 of content, and "
                        "none of it arrived.")
                .arg(QLocale().formattedDataSize(announced)));
}

void CPaneHttpView::FillRaw(const HttpItem* item) {
    if (!RawEditor) return;
    RawEditor->Clear();
    if (!item) return;
    // The raw view is the header text followed directly by the body, using the same text-or-hex
    // rule as FillContent, with plain syntax. A hex body turns off wrapping for the headers too.
    const BodyText body = BodyOf(Content(*item));
    RawEditor->SetText(std::string_view(HeaderText(*item) + body.text), SyntaxPlain,
                       body.forceNoWrap);
}

void CPaneHttpView::FillXml(const HttpItem* item) {
    if (!XmlView) return;
    if (!item) return XmlView->Clear();
    XmlView->LoadXml(HeaderText(*item), Content(*item));
}

void CPaneHttpView::FillJson(const HttpItem* item) {
    if (!JsonView) return;
    if (!item) return JsonView->Clear();
    JsonView->LoadJson(HeaderText(*item), Content(*item));
}

void CPaneHttpView::FillImage(const HttpItem* item) {
    if (!ImageView) return;
    // Reset runs first, so a selection without an image leaves the viewer empty instead of showing
    // the previous picture.
    ImageView->Reset();
    // IsImageContent judges by the header text alone.
    if (!item || !IsImageContent(HeaderText(*item))) return;
    ImageView->LoadFromContent(Content(*item), HeaderText(*item));
}

void CPaneHttpView::FillSummaryGrid(const std::vector<HttpItem*>& selection) {
    if (!HeaderGrid) return;
    // A selected id whose item is gone arrives as a null entry; it has nothing to add.
    std::vector<const HttpItem*> items;
    for (const HttpItem* item : selection)
        if (item) items.push_back(item);
    PropertyGrid& grid = *HeaderGrid;
    grid.SetSortMode(PropertyGridSort::Categorized);
    grid.BeginUpdate();
    grid.ResetContent();
    if (!items.empty()) {
        struct Group {
            int64_t bytes = 0;
            int count = 0;
        };
        // Keys compare byte by byte, so "[empty]" sorts after the upper-case methods.
        std::map<std::string, Group> groups;
        int64_t headerTotal = 0;
        int64_t contentTotal = 0;
        int64_t total = 0;
        for (const HttpItem* item : items) {
            // Content bytes are the size ContentSize reports, the same value FillContent treats as
            // announced, so a body that never arrived still counts in the totals.
            const int64_t headerLength = static_cast<int64_t>(HeaderText(*item).size());
            const int64_t contentSize = ContentSize(*item);
            headerTotal += headerLength;
            contentTotal += contentSize;
            total += headerLength + contentSize;
            // Items are grouped by the method or status text exactly as stored, so "GET" and "get"
            // form separate rows.
            std::string key = PaneKind == RequestPane ? item->Method : item->Status;
            if (key.empty()) key = "[empty]";
            // operator[] creates a zeroed group the first time a key is seen.
            Group& group = groups[key];
            group.bytes += headerLength + contentSize;
            ++group.count;
        }
        PropertyGridItem* main = grid.AddCategory(MainCategoryName());
        AddPropertyItem(grid, main, PaneKind == RequestPane ? tr("Requests") : tr("Responses"),
                        static_cast<int>(items.size()), true);
        grid.AddChildItem(main, tr("Header Size"), Kilobytes(headerTotal));
        grid.AddChildItem(main, tr("Content Size"), Kilobytes(contentTotal));
        grid.AddChildItem(main, tr("Total Size"), Kilobytes(total));
        grid.Expand(main);
        PropertyGridItem* byKey =
            grid.AddCategory(PaneKind == RequestPane ? tr("Method") : tr("Status Code"));
        // Each row shows the group's kilobytes and its count: two GET items of 1000 and 1048 bytes
        // give "2.000 kb (2)".
        for (const auto& [key, group] : groups) {
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, "%.3f kb (%d)",
                          static_cast<double>(group.bytes) / 1024.0, group.count);
            AddGridRow(grid, byKey, key, buffer);
        }
        grid.Expand(byKey);
    }
    grid.EndUpdate();
}

// ---------------------------------------------------------------------------------------------
// Cookies, form data and URL parameters.

bool CPaneHttpView::HasCookies(const HttpItem* item) const {
    if (!item) return false;
    std::string block = HeaderText(*item);
    std::string line;
    std::string name;
    std::string value;
    // Returns true at the first cookie header for this pane's side; the rest of the block is not
    // read.
    while (PopHeaderLine(block, line)) {
        if (SplitHeaderLine(line, name, value) && IsCookieHeader(name, PaneKind == RequestPane))
            return true;
    }
    return false;
}

// All three must hold: the method contains "post" in any case, the request content type contains
// the urlencoded type (so a charset parameter after it still matches), and the request body is
// text.
bool CPaneHttpView::IsFormData(const HttpItem* item) {
    if (!item) return false;
    return LowerCase(item->Method).find("post") != std::string::npos &&
           LowerCase(item->RequestContentType).find("application/x-www-form-urlencoded") !=
               std::string::npos &&
           IsTextContent(item->RequestContent);
}

// This is only a check: a leading "?" is skipped here but stays in the caller's text. "" and "?"
// have no parameters, while "?a" has.
bool CPaneHttpView::HasUrlParams(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == '?') text.remove_prefix(1);
    return !text.empty();
}

std::string CPaneHttpView::DecodeParamValue(const std::string& value) {
    std::vector<char> buffer(kDecodeCapacity, '\0');
    int required = 0;
    // When PercentDecode reports failure, the raw value is shown. On success the buffer is read up
    // to its first nul.
    if (!PercentDecode(value.c_str(), buffer.data(), &required, kDecodeCapacity)) return value;
    return std::string(buffer.data());
}

namespace {

// Takes the text before the first separator off text, with the separator; false when text holds
// none.
bool TakeToken(std::string& text, std::string_view separators, std::string& token) {
    // With separators "&;" and text "a=1; b=2", token becomes "a=1" and text becomes " b=2";
    // SplitPair trims the leading blank later.
    const size_t at = text.find_first_of(separators);
    if (at == std::string::npos) return false;
    token = text.substr(0, at);
    text.erase(0, at + 1);
    return true;
}

// Name and value of "name=value": both trimmed; without "=" the whole text, blanks kept, and "".
void SplitPair(const std::string& text, std::string& name, std::string& value) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) {
        // For " HttpOnly" the name stays " HttpOnly", leading blank included.
        name = text;
        value.clear();
        return;
    }
    name = Trim(std::string_view(text).substr(0, eq));
    value = Trim(std::string_view(text).substr(eq + 1));
}

}  // namespace

PropertyGridItem* CPaneHttpView::AddCookieRow(PropertyGrid& grid, PropertyGridItem* parent,
                                              const std::string& text) {
    // Empty tokens, such as the one between ";;", add no row and return null.
    if (text.empty()) return nullptr;
    std::string name;
    std::string value;
    SplitPair(text, name, value);
    return AddGridRow(grid, parent, name, value);
}

void CPaneHttpView::AddCookieRows(PropertyGrid& grid, PropertyGridItem* parent, std::string text,
                                  bool isRequest) {
    if (text.empty()) return;
    // Both "&" and ";" split a cookie header, in requests and responses alike.
    constexpr std::string_view kSeparators = "&;";
    std::string token;
    // A request header lists independent cookies, and each becomes a row under the category; the
    // text after the last separator is the final cookie.
    if (isRequest) {
        while (TakeToken(text, kSeparators, token)) AddCookieRow(grid, parent, token);
        if (!text.empty()) AddCookieRow(grid, parent, text);
        return;
    }
    // A response cookie's attributes (path, expiry, flags) become rows beneath the cookie.
    if (!TakeToken(text, kSeparators, token)) {
        // With no separator, the whole value is one cookie with no attributes. The text is not
        // empty here, so a row exists to expand.
        grid.Expand(AddCookieRow(grid, parent, text));
        return;
    }
    // Example: "id=7; Path=/; HttpOnly" gives the row id = 7, with the children Path = / and "
    // HttpOnly" holding an empty value.
    PropertyGridItem* cookie = AddCookieRow(grid, parent, token);
    grid.Expand(cookie);
    // An empty first token ("; path=/") leaves no cookie row; its attributes then stand beside.
    PropertyGridItem* owner = cookie ? cookie : parent;
    while (TakeToken(text, kSeparators, token)) AddCookieRow(grid, owner, token);
    if (!text.empty()) AddCookieRow(grid, owner, text);
}

PropertyGridItem* CPaneHttpView::AddParamRow(PropertyGrid& grid, PropertyGridItem* parent,
                                             const std::string& text) {
    if (text.empty()) return nullptr;
    std::string name;
    std::string value;
    SplitPair(text, name, value);
    // Only the value is decoded; the name is shown as written.
    return AddGridRow(grid, parent, name, DecodeParamValue(value));
}

void CPaneHttpView::AddParamRows(PropertyGrid& grid, PropertyGridItem* parent, std::string text) {
    if (!HasUrlParams(text)) return;
    std::string token;
    while (TakeToken(text, "&", token)) AddParamRow(grid, parent, token);
    if (!text.empty()) AddParamRow(grid, parent, text);
}

void CPaneHttpView::FillParamGrid(PropertyGrid* grid, const std::string* text) {
    if (!grid) return;
    grid->BeginUpdate();
    grid->ResetContent();
    // A null text means there is no item, and the grid stays empty. Any text, even empty, gets the
    // category, so an item without parameters shows an empty category.
    if (text) {
        PropertyGridItem* category = grid->AddCategory(MainCategoryName());
        grid->Expand(category);
        AddParamRows(*grid, category, *text);
    }
    grid->EndUpdate();
}

void CPaneHttpView::FillCookies(const HttpItem* item) {
    if (!CookieGrid) return;
    PropertyGrid& grid = *CookieGrid;
    grid.BeginUpdate();
    grid.ResetContent();
    if (item) {
        PropertyGridItem* category = grid.AddCategory(MainCategoryName());
        grid.Expand(category);
        const bool isRequest = PaneKind == RequestPane;
        std::string block = HeaderText(*item);
        std::string line;
        std::string name;
        std::string value;
        while (PopHeaderLine(block, line)) {
            if (SplitHeaderLine(line, name, value) && IsCookieHeader(name, isRequest))
                AddCookieRows(grid, category, value, isRequest);
        }
    }
    grid.EndUpdate();
}

void CPaneHttpView::FillFormData(const HttpItem* item) {
    if (!FormGrid) return;
    if (!item) {
        FillParamGrid(FormGrid, nullptr);
        return;
    }
    // The whole request body is read as form text; this method does not call IsFormData.
    const std::string text = ContentToText(item->RequestContent);
    FillParamGrid(FormGrid, &text);
}

void CPaneHttpView::FillUrlParams(const HttpItem* item) {
    if (!ParamGrid) return;
    if (!item) {
        FillParamGrid(ParamGrid, nullptr);
        return;
    }
    std::string text = item->ExtraInfo;
    // Example: "?a=1&b=2" becomes "a=1&b=2", which gives the rows a = 1 and b = 2.
    if (!text.empty() && text.front() == '?') text.erase(0, 1);
    FillParamGrid(ParamGrid, &text);
}
