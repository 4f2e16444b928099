/*
 * Converts an EngineCommand to and from an XML document whose single "TracewellPro" root element
 * carries the three fields as attributes. Send passes the object to SendDocument as a command
 * record.
 */
#include "EngineCommand.h"

#include <tinyxml.h>

#include "SettingsSender.h"
#include "SettingsXml.h"

void EngineCommand::Send() { SendDocument(kCommandDocumentRecord); }

std::string EngineCommand::GetFilePath() const { return {}; }

void EngineCommand::ToXml(TiXmlNode* node) const {
    node->LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("TracewellPro");
    node->LinkEndChild(root);
    SetIntAttribute(root, "Command", Command);
    SetIntAttribute(root, "IntVal", IntVal);
    SetStringAttribute(root, "StrVal", StrVal);
}

void EngineCommand::FromXml(const TiXmlNode* node) {
    // Resetting first means that a document without the root leaves no values from an earlier
    // read.
    Command = 0;
    IntVal = 0;
    StrVal.clear();
    // A null node is handled the same way as a missing root.
    const TiXmlElement* root = node ? node->FirstChildElement("TracewellPro") : nullptr;
    if (!root) return;
    Command = GetAttributeInt(root, "Command", 0);
    IntVal = GetAttributeInt(root, "IntVal", 0);
    StrVal = GetAttributeString(root, "StrVal", "");
}
