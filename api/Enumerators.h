// Snapshot enumerators of the connection point container and the connection point. Each holds a
// reference on what it hands out and a module lock for its life.
#pragma once

#include <vector>

#include "tw_com.h"

// Connections as they were when the enumerator was made; every CONNECTDATA handed out carries
// a reference on its sink that the caller releases.
HRESULT CreateConnectionsEnumerator(const std::vector<CONNECTDATA>& connections,
                                    IEnumConnections** ppEnum);
// The container's connection points (here one).
HRESULT CreateConnectionPointsEnumerator(const std::vector<IConnectionPoint*>& points,
                                         IEnumConnectionPoints** ppEnum);
