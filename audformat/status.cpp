/*
 * Gives a status the text of its row, or a fixed fallback where statusRow finds none.
 */
#include "audformat/status.hpp"

namespace aud {

const char* statusText(Status status) noexcept {
    const StatusRow* row = statusRow(status);
    return row ? row->text : "unknown status";
}

}  // namespace aud
