/*
 * Turns a TinyXML tree into text by visiting it, appending everything to one string. VisitEnter
 * writes each opening tag with its attributes, the Visit overloads write text, CDATA, comments,
 * declarations and unknown nodes, and VisitExit writes the closing tag. A depth counter drives the
 * indentation. A flag carries a one-line text element from its opening tag, through its text, to
 * its closing tag.
 */
#include "SettingsXmlPrinter.h"

#include <tinyxml.h>

#include <cstdio>

namespace {

class Printer final : public TiXmlVisitor {
public:
    const std::string& Text() const { return m_text; }

    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* attribute) override {
        Indent();
        m_text += '<';
        m_text += element.Value();
        for (; attribute; attribute = attribute->Next()) {
            m_text += ' ';
            m_text += EscapeXmlText(attribute->NameTStr());
            // TinyXML's quoting: single quotes when the raw value holds a double quote.
            const char quote = attribute->ValueStr().find('"') == std::string::npos ? '"' : '\'';
            m_text += '=';
            m_text += quote;
            m_text += EscapeXmlText(attribute->ValueStr());
            m_text += quote;
        }
        const TiXmlNode* first = element.FirstChild();
        // An element without children closes itself here. The depth is still raised so that the
        // decrement in VisitExit balances it, and VisitExit then writes nothing.
        if (!first) {
            m_text += " />\n";
        } else if (first->ToText() && first == element.LastChild() && !first->ToText()->CDATA()) {
            m_text += '>';
            m_inlineText = true;  // <Name>text</Name> on one line
        } else {
            m_text += ">\n";
        }
        ++m_depth;
        return true;
    }

    bool VisitExit(const TiXmlElement& element) override {
        --m_depth;
        if (!element.FirstChild()) return true;
        if (m_inlineText)
            m_inlineText = false;
        else
            Indent();
        m_text += "</";
        m_text += element.Value();
        m_text += ">\n";
        return true;
    }

    bool Visit(const TiXmlDeclaration& declaration) override {
        Indent();
        m_text += "<?xml ";
        AppendPseudoAttribute("version", declaration.Version());
        AppendPseudoAttribute("encoding", declaration.Encoding());
        // Each pseudo-attribute that is present is followed by a blank, and absent or empty ones
        // are left out, giving for example <?xml version="1.0" ?>.
        AppendPseudoAttribute("standalone", declaration.Standalone());
        m_text += "?>\n";
        return true;
    }

    bool Visit(const TiXmlText& text) override {
        if (text.CDATA()) {
            Indent();
            // CDATA content and comments are written raw: the parser takes them literally, so
            // escaping would change them when read back.
            m_text += "<![CDATA[";
            m_text += text.Value();
            m_text += "]]>\n";
        } else if (m_inlineText) {
            m_text += EscapeXmlText(text.ValueStr());
        } else {
            Indent();
            m_text += EscapeXmlText(text.ValueStr());
            m_text += '\n';
        }
        return true;
    }

    bool Visit(const TiXmlComment& comment) override {
        Indent();
        m_text += "<!--";
        m_text += comment.Value();
        m_text += "-->\n";
        return true;
    }

    bool Visit(const TiXmlUnknown& unknown) override {
        Indent();
        m_text += '<';
        m_text += unknown.Value();
        m_text += ">\n";
        return true;
    }

private:
    void Indent() {
        for (int i = 0; i < m_depth; ++i) m_text += "    ";
    }

    void AppendPseudoAttribute(const char* name, const char* value) {
        if (!value || !*value) return;
        m_text += name;
        m_text += "=\"";
        m_text += value;
        m_text += "\" ";
    }

    std::string m_text;
    int m_depth = 0;
    bool m_inlineText = false;
};

}  // namespace

std::string EscapeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The switch tests the char, but the control check uses the unsigned byte, so bytes from
        // 0x80 up, such as those of UTF-8 sequences, pass unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // Control bytes, tab and newline included, become references. For example, '\n'
                // gives "&#x0A;", which fits the eight-byte buffer with its terminator.
                if (byte < 32) {
                    char reference[8];
                    std::snprintf(reference, sizeof reference, "&#x%02X;", byte);
                    out += reference;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string PrintSettingsXml(const TiXmlNode& node) {
    Printer printer;
    node.Accept(&printer);
    return printer.Text();
}
