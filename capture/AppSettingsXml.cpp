// The XML form of AppSettings, as the engine reads it and keeps it in "settings.xml".
#include <tinyxml.h>

#include "AppSettings.h"
#include "SettingsXml.h"

namespace {

// Used only when reading: a highlighting rule whose element has no Color attribute takes this
// colour, while writing always stores the rule's own Color.
constexpr int32_t kHighlightColorDefault = 0x327D00;
// The Expression value a highlighting rule takes when its element has no Expression attribute.
constexpr int32_t kHighlightExpressionDefault = 1;

// LinkEndChild hands ownership of the new element to parent, so TinyXML deletes it with the
// document; the returned pointer is valid only as long as parent is.
TiXmlElement* AppendElement(TiXmlNode* parent, const char* name) {
    auto* element = new TiXmlElement(name);
    parent->LinkEndChild(element);
    return element;
}

// Every rule kind starts with these two shared attributes, so each Rule element carries Enabled
// and Name before its own fields.
void WriteHead(TiXmlElement* e, const RuleBase& rule) {
    SetIntAttribute(e, "Enabled", rule.Enabled);
    SetStringAttribute(e, "Name", rule.Name);
}

// A missing Enabled reads as 1, so a rule element without it comes back switched on; a missing
// Name reads as empty.
void ReadHead(const TiXmlElement* e, RuleBase& rule) {
    rule.Enabled = GetAttributeInt(e, "Enabled", 1);
    rule.Name = GetAttributeString(e, "Name", "");
}

// The attribute names here must match those in the ReadRule of the same type; a name changed on
// one side only would make reading fall back to the default without any error.
void WriteRule(TiXmlElement* e, const HttpFilterRule& rule) {
    WriteHead(e, rule);
    SetStringAttribute(e, "App", rule.App);
    SetIntAttribute(e, "Protocol", rule.Protocol);
    SetIntAttribute(e, "Direction", rule.Direction);
    SetIntAttribute(e, "Mode", rule.Mode);
    SetAddressAttribute(e, "Address", rule.Address);
    SetIntAttribute(e, "Port", rule.Port);
    WriteMatchList(e, "MatchRequest", rule.MatchRequest, "Match");
}

// A missing attribute takes its default instead of failing, so a partial rule element still loads;
// MatchRequest is read back from what WriteMatchList wrote under the same name.
void ReadRule(const TiXmlElement* e, HttpFilterRule& rule) {
    ReadHead(e, rule);
    rule.App = GetAttributeString(e, "App", "");
    rule.Protocol = GetAttributeInt(e, "Protocol", 0);
    rule.Direction = GetAttributeInt(e, "Direction", 0);
    rule.Mode = GetAttributeInt(e, "Mode", 0);
    rule.Address = GetAttributeAddress(e, "Address");
    rule.Port = GetAttributeInt(e, "Port", 0);
    ReadMatchList(e, "MatchRequest", rule.MatchRequest);
}

void WriteRule(TiXmlElement* e, const AutoResponderRule& rule) {
    WriteHead(e, rule);
    SetStringAttribute(e, "App", rule.App);
    SetIntAttribute(e, "Protocol", rule.Protocol);
    SetStringAttribute(e, "ResponseHeader", rule.ResponseHeader);
    SetStringAttribute(e, "ResponseContent", rule.ResponseContent);
    SetStringAttribute(e, "ResponseFile", rule.ResponseFile);
    WriteMatchList(e, "MatchRequest", rule.MatchRequest, "Match");
}

// Each response string defaults to empty, so a rule element with none of the three attributes
// reads back with all of them empty.
void ReadRule(const TiXmlElement* e, AutoResponderRule& rule) {
    ReadHead(e, rule);
    rule.App = GetAttributeString(e, "App", "");
    rule.Protocol = GetAttributeInt(e, "Protocol", 0);
    rule.ResponseHeader = GetAttributeString(e, "ResponseHeader", "");
    rule.ResponseContent = GetAttributeString(e, "ResponseContent", "");
    rule.ResponseFile = GetAttributeString(e, "ResponseFile", "");
    ReadMatchList(e, "MatchRequest", rule.MatchRequest);
}

// Two lists are written with Match items and two with Modify items; ReadMatchList is not given
// these item names and reads the four lists back by their section names.
void WriteRule(TiXmlElement* e, const HttpModifierRule& rule) {
    WriteHead(e, rule);
    SetIntAttribute(e, "Direction", rule.Direction);
    SetStringAttribute(e, "App", rule.App);
    SetIntAttribute(e, "Protocol", rule.Protocol);
    WriteMatchList(e, "MatchRequest", rule.MatchRequest, "Match");
    WriteMatchList(e, "MatchResponse", rule.MatchResponse, "Match");
    WriteMatchList(e, "ModifyHeaders", rule.ModifyHeaders, "Modify");
    WriteMatchList(e, "ModifyContent", rule.ModifyContent, "Modify");
}

// Attributes are looked up by name, so only the names, not the order of these reads, have to agree
// with WriteRule.
void ReadRule(const TiXmlElement* e, HttpModifierRule& rule) {
    ReadHead(e, rule);
    rule.Direction = GetAttributeInt(e, "Direction", 0);
    rule.App = GetAttributeString(e, "App", "");
    rule.Protocol = GetAttributeInt(e, "Protocol", 0);
    ReadMatchList(e, "MatchRequest", rule.MatchRequest);
    ReadMatchList(e, "MatchResponse", rule.MatchResponse);
    ReadMatchList(e, "ModifyHeaders", rule.ModifyHeaders);
    ReadMatchList(e, "ModifyContent", rule.ModifyContent);
}

// Protocol is not part of a redirector rule's XML.
void WriteRule(TiXmlElement* e, const TcpRedirectorRule& rule) {
    WriteHead(e, rule);
    SetStringAttribute(e, "App", rule.App);
    // Both addresses go through SetAddressAttribute here and GetAttributeAddress when reading, so
    // their text form is set by those helpers alone.
    SetAddressAttribute(e, "FromAddress", rule.FromAddress);
    SetIntAttribute(e, "FromPort", rule.FromPort);
    SetAddressAttribute(e, "ToAddress", rule.ToAddress);
    SetIntAttribute(e, "ToPort", rule.ToPort);
}

// Nothing here sets Protocol, so a rule read back keeps the Protocol of a default-constructed
// TcpRedirectorRule, whatever the rule had when written.
void ReadRule(const TiXmlElement* e, TcpRedirectorRule& rule) {
    ReadHead(e, rule);
    rule.App = GetAttributeString(e, "App", "");
    rule.FromAddress = GetAttributeAddress(e, "FromAddress");
    rule.FromPort = GetAttributeInt(e, "FromPort", 0);
    rule.ToAddress = GetAttributeAddress(e, "ToAddress");
    rule.ToPort = GetAttributeInt(e, "ToPort", 0);
}

// One MatchRequest list plus Direction, App and Protocol; unlike a filter rule there is no Mode,
// Address or Port.
void WriteRule(TiXmlElement* e, const BookmarkRule& rule) {
    WriteHead(e, rule);
    SetIntAttribute(e, "Direction", rule.Direction);
    SetStringAttribute(e, "App", rule.App);
    SetIntAttribute(e, "Protocol", rule.Protocol);
    WriteMatchList(e, "MatchRequest", rule.MatchRequest, "Match");
}

void ReadRule(const TiXmlElement* e, BookmarkRule& rule) {
    ReadHead(e, rule);
    rule.Direction = GetAttributeInt(e, "Direction", 0);
    rule.App = GetAttributeString(e, "App", "");
    rule.Protocol = GetAttributeInt(e, "Protocol", 0);
    ReadMatchList(e, "MatchRequest", rule.MatchRequest);
}

// App and Protocol are not part of a highlighting rule's XML.
void WriteRule(TiXmlElement* e, const HighlightRule& rule) {
    // App and Protocol are skipped on write, so on read they keep the values of a
    // default-constructed HighlightRule.
    WriteHead(e, rule);
    SetIntAttribute(e, "UseRegex", rule.UseRegex);
    SetIntAttribute(e, "Color", rule.Color);
    SetIntAttribute(e, "Bold", rule.Bold);
    SetIntAttribute(e, "Column", rule.Column);
    SetIntAttribute(e, "Expression", rule.Expression);
    SetStringAttribute(e, "Val1", rule.Val1);
    SetStringAttribute(e, "Val2", rule.Val2);
}

void ReadRule(const TiXmlElement* e, HighlightRule& rule) {
    ReadHead(e, rule);
    rule.UseRegex = GetAttributeInt(e, "UseRegex", 0);
    rule.Color = GetAttributeInt(e, "Color", kHighlightColorDefault);
    rule.Bold = GetAttributeInt(e, "Bold", 0);
    rule.Column = GetAttributeInt(e, "Column", 0);
    rule.Expression = GetAttributeInt(e, "Expression", kHighlightExpressionDefault);
    rule.Val1 = GetAttributeString(e, "Val1", "");
    rule.Val2 = GetAttributeString(e, "Val2", "");
}

template <typename Rule>
void WriteSection(TiXmlElement* root, const char* name, const std::vector<Rule>& rules) {
    // An empty list still writes its empty section element, which ReadSection then reads as an
    // empty list rather than leaving the list as it was.
    TiXmlElement* section = AppendElement(root, name);
    for (const Rule& rule : rules) WriteRule(AppendElement(section, "Rule"), rule);
}

// Every element child is one rule, whatever its name; comments and text between rules are
// skipped, also before the first rule (a comment there must not drop the whole list).
template <typename Rule>
void ReadSection(const TiXmlElement* root, const char* name, std::vector<Rule>& rules) {
    // A null root (no TracewellPro element) or a missing section returns before the clear, so the
    // list keeps its current contents.
    const TiXmlElement* section = root ? root->FirstChildElement(name) : nullptr;
    if (!section) return;
    // Cleared only once the section is known to exist: a section that is present but empty yields
    // an empty list.
    rules.clear();
    // FirstChildElement() with no name takes any element, so an element not named Rule is still
    // read as a rule, and a rule with missing attributes is kept with defaults rather than
    // skipped.
    for (const TiXmlElement* e = section->FirstChildElement(); e; e = e->NextSiblingElement()) {
        Rule rule;
        ReadRule(e, rule);
        rules.push_back(std::move(rule));
    }
}

}  // namespace

// Sections go in a fixed order: the four rule lists, then HttpEngine with the options as
// attributes and the exceptions as a list of App items, then Bookmark and Highlighting.
void AppSettings::ToXml(TiXmlNode* node) const {
    node->LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    TiXmlElement* root = AppendElement(node, "TracewellPro");
    WriteSection(root, "HttpFilter", HttpFilters);
    WriteSection(root, "AutoResponder", AutoResponders);
    WriteSection(root, "HttpModifier", HttpModifiers);
    WriteSection(root, "TcpRedirector", TcpRedirectors);

    TiXmlElement* engine = AppendElement(root, "HttpEngine");
    SetIntAttribute(engine, "DecryptSsl", DecryptSsl);
    SetIntAttribute(engine, "HttpMode", HttpMode);
    SetIntAttribute(engine, "HttpsMode", HttpsMode);
    SetIntAttribute(engine, "ShowDnsErrors", ShowDnsErrors);
    SetIntAttribute(engine, "ShowConnectionErrors", ShowConnectionErrors);
    WriteMatchList(engine, "Exceptions", Exceptions, "App");

    WriteSection(root, "Bookmark", Bookmarks);
    WriteSection(root, "Highlighting", Highlights);
}

// Each section is looked up by name, so the order in the file does not matter; a node without a
// TracewellPro element leaves every field as it was.
void AppSettings::FromXml(const TiXmlNode* node) {
    const TiXmlElement* root = node ? node->FirstChildElement("TracewellPro") : nullptr;
    ReadSection(root, "HttpFilter", HttpFilters);
    ReadSection(root, "AutoResponder", AutoResponders);
    ReadSection(root, "HttpModifier", HttpModifiers);
    ReadSection(root, "TcpRedirector", TcpRedirectors);

    // When HttpEngine is present every option is replaced, a missing attribute taking the same
    // default as the field's initialiser (HttpsMode 2, the others 0); when it is absent the
    // options keep their values.
    if (const TiXmlElement* engine = root ? root->FirstChildElement("HttpEngine") : nullptr) {
        DecryptSsl = GetAttributeInt(engine, "DecryptSsl", 0);
        HttpMode = GetAttributeInt(engine, "HttpMode", 0);
        HttpsMode = GetAttributeInt(engine, "HttpsMode", 2);
        ShowDnsErrors = GetAttributeInt(engine, "ShowDnsErrors", 0);
        ShowConnectionErrors = GetAttributeInt(engine, "ShowConnectionErrors", 0);
        ReadMatchList(engine, "Exceptions", Exceptions);
    }

    ReadSection(root, "Bookmark", Bookmarks);
    ReadSection(root, "Highlighting", Highlights);
}
