// HttpItems built from the HAR captures in the shared data folder: real header texts, real
// bodies (base64 bodies decoded to their bytes), split into packets as the channel delivers them.
// Used by the round-trip tests and by the model benchmark.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HttpItem.h"

// Every entry of every .har file in folder, in file-name order; empty when none could be read.
std::vector<std::unique_ptr<HttpItem>> LoadHarItems(const std::string& folder);
