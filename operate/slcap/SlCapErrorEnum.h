#pragma once

#include <QMetaType>

// Result of every data-service operation and of every delivered value.
// SL_CAP_OK (0) is success; all other values are failures.
enum SlCapErrorEnum {
    SL_CAP_OK = 0,
    SL_CAP_ERR_ADDRESS_SYNTAX = 0x300001,    // the address text is malformed
    SL_CAP_ERR_UNKNOWN_VARIABLE = 0x300002,  // no such variable (also an undefined GUD)
    SL_CAP_ERR_OUT_OF_RANGE = 0x300003,      // unit, row, element or count outside the variable
    SL_CAP_ERR_TYPE_MISMATCH = 0x300004,     // value not convertible, or list of the wrong length
    SL_CAP_ERR_WRITE_PROTECTED = 0x300005,   // the variable cannot be written
    SL_CAP_ERR_STRING_TOO_LONG = 0x300006,   // longer than the declared STRING length
    SL_CAP_ERR_UNKNOWN_NAMESPACE = 0x300007, // no such GUD block to map
    SL_CAP_ERR_NO_NC = 0x300008,             // no NC is connected (not started)
    SL_CAP_ERR_INVALID_HANDLE = 0x300009,    // handle unknown to this client, or already in use
    SL_CAP_ERR_INVALID_PARAMETER = 0x30000a, // for example an empty list of advise specs
    SL_CAP_ERR_TIMEOUT = 0x30000b,           // the NC did not answer within the time-out
    SL_CAP_ERR_FAILED = 0x30000f             // any other refusal of the NC
};

Q_DECLARE_METATYPE(SlCapErrorEnum)
