// The program's string table: texts by the ids the rest of the program uses.
#pragma once

#include <string>

// The entry's text; "" for an id the table lacks.
std::string LoadStringText(unsigned id);
