// Attribute and list encodings shared by the settings documents.
#pragma once

#include <cstdint>
#include <string>

#include "Rules.h"

class TiXmlElement;

// int32 fields are written as signed decimal, addresses as unsigned decimal.
void SetIntAttribute(TiXmlElement* element, const char* name, int32_t value);
void SetAddressAttribute(TiXmlElement* element, const char* name, uint32_t value);
// Text that is not well-formed UTF-8 is written with U+FFFD for each malformed sequence, so that
// every document written reads back.
void SetStringAttribute(TiXmlElement* element, const char* name, const std::string& value);

// Reads a leading decimal number (leading blanks, optional sign, digits; the rest is ignored).
// Returns false when no digit leads the text. Numbers beyond 32 bits wrap, so that a colour
// written as unsigned reads back with the same bits.
bool ParseInt32Prefix(const char* text, int32_t& value);
// Unsigned base-10 prefix: 0 without leading digits, 0xFFFFFFFF when out of range, and a minus
// sign negates modulo 2^32.
uint32_t ParseUInt32Prefix(const char* text);

// The attribute as a number; `def` when absent or when no number leads its text.
int32_t GetAttributeInt(const TiXmlElement* element, const char* name, int32_t def);
// The attribute as an address; 0 when absent.
uint32_t GetAttributeAddress(const TiXmlElement* element, const char* name);
// The attribute's text when the element has it, else `def`.
std::string GetAttributeString(const TiXmlElement* element, const char* name,
                               const std::string& def);

// Appends <listName> with one <itemName Regex=".." [Value=".."]/> per item; "Value" only when
// not empty. The list element is written also for an empty list.
void WriteMatchList(TiXmlElement* element, const char* listName, const MatchList& list,
                    const char* itemName);
// Clears the list, then reads every element child of the first <listName> child, whatever the
// children are called; other nodes (comments) are skipped.
void ReadMatchList(const TiXmlElement* element, const char* listName, MatchList& list);
