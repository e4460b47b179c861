/*
 * Defines the library's shared coding tables once.
 */
#include "fast_tables.hpp"

namespace aud {

// Built at compile time, so dynamic initializers may use it.
constinit const DecodeTables DECODE_TABLES = makeDecodeTables();
constinit const EncodeTable ENCODE_TABLE = makeEncodeTable();

}  // namespace aud
