#pragma once

#include <string>

namespace orlo {

// The result file that a read-variable request ("4 machine needSave index resultName") asks
// the host to write into the answer folder; empty for every other request. The host's
// interpreter decides what the first line says, so this reads it by the interpreter's rule,
// not by a simpler one of its own: a UTF-8 byte-order mark is skipped, every CR is dropped,
// invalid UTF-8 counts as U+FFFD, tokens are split at U+0020 and trimmed of every Unicode
// blank (U+00A0, U+3000, ...), numbers are optionally signed ASCII decimals that fit an int,
// and a first line of more than 65536 UTF-16 units is no request at all.
std::string RequestedResultName(const std::string& content);

} // namespace orlo
