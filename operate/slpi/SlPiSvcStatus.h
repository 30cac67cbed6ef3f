#pragma once

// Outcome of a PI service call.
struct SlPiSvcStatus {
    long result = 0;       // the NC's answer, 0 = done (same value start() returns)
    bool isFinished = false; // the NC has answered
};
