// A one-off command to the capture engine, sent like a settings document. The one command in use
// is the logger: Command 1, IntVal 0 switches it off, IntVal 1 switches it on with StrVal the log
// folder.
#pragma once

#include <cstdint>
#include <string>

#include "SettingsBase.h"

class EngineCommand final : public SettingsBase {
public:
    static constexpr int32_t kLogger = 1;

    int32_t Command = 0;
    int32_t IntVal = 0;
    std::string StrVal;

    // Sends the command as a command record.
    void Send() override;
    // Commands have no file: "".
    std::string GetFilePath() const override;
    // The declaration, then the root element with "Command", "IntVal" and "StrVal".
    void ToXml(TiXmlNode* node) const override;
    // Reads the three attributes of the root element; without the root they take 0, 0 and "".
    void FromXml(const TiXmlNode* node) override;
};
