/*
 * Translates result codes of the NC into data-service codes, one case each, so neither numbering
 * depends on the other.
 */
#include "CapErrors.h"

#include <NcErrors.h>

SlCapErrorEnum CapErrorOf(long ncError)
{
    switch (ncError) {
    case NcError::Ok:
        return SL_CAP_OK;
    case NcError::AddressSyntax:
        return SL_CAP_ERR_ADDRESS_SYNTAX;
    case NcError::UnknownVariable:
        return SL_CAP_ERR_UNKNOWN_VARIABLE;
    case NcError::OutOfRange:
        return SL_CAP_ERR_OUT_OF_RANGE;
    case NcError::TypeMismatch:
        return SL_CAP_ERR_TYPE_MISMATCH;
    case NcError::WriteProtected:
        return SL_CAP_ERR_WRITE_PROTECTED;
    case NcError::StringTooLong:
        return SL_CAP_ERR_STRING_TOO_LONG;
    case NcError::UnknownNamespace:
        return SL_CAP_ERR_UNKNOWN_NAMESPACE;
    case NcError::NotRunning:
        return SL_CAP_ERR_NO_NC;
    // A code without a case of its own still comes out as a failure, never as SL_CAP_OK.
    default:
        return SL_CAP_ERR_FAILED;
    }
}
