#pragma once

#include "NodeInfo.h"

#include <QVector>

// The entries of one asynchronous listing (SlQFileSvc::listCompleted).
typedef QVector<NodeInfo> NodeInfoArray;
