/*
 * Holds the decoding and encoding tables, both computed at compile time.
 */
#include "audformat/adpcm_tables.hpp"

namespace aud {

constinit const DecodeTables DECODE_TABLES = makeDecodeTables();
constinit const std::array<EncodeRow, STEP_COUNT> ENCODE_ROWS = makeEncodeRows();

}  // namespace aud
