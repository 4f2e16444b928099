// The COM subset of the platform layer: include this for all of it.
#pragma once

#include "tw_comauto.h"
#include "tw_combase.h"
#include "tw_comcp.h"
#include "tw_comtypes.h"
