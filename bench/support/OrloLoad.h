#pragma once

#include "OrloClient.h"

// Successful calls per second of clients concurrent clients, each on its own
// connection and thread, calling for seconds seconds after a short warm-up:
// Ping when ping is set, otherwise reads of R0..R9.
double CallRate(const COrloClient::COptions& options, int clients, int seconds, bool ping);
