// All HTTP message and content helpers.
#pragma once

#include "HttpHelpersContent.h"
#include "HttpHelpersContentType.h"
#include "HttpHelpersHeaders.h"
#include "HttpHelpersItem.h"
#include "HttpHelpersText.h"
#include "SuperFastHash.h"
