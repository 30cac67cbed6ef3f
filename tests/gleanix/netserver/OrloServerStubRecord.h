#pragma once

// What the recording stand-in of the server library was passed, read by the test through
// the stand-in's export OrloStubRecord.
struct OrloStubRecordType {
    static constexpr int MaxAxes = 40;
    int callbackCount = -1;
    int nullCallbacks = -1;
    int axisCount = -1;
    // Wider than the binding's buffers, so that a name the binding did not cut shows whole.
    char axisNames[MaxAxes][64] = {};
    double axisPositions[MaxAxes] = {};
    int logFileCalls = 0;
};
