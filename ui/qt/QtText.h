#pragma once

// The few conversions between the shared core's texts and numbers and Qt's, written once.

#include <QString>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string_view>

#include "durvanik/view/ToInt.h"

namespace qttext {

// The core's texts (the generated source, captions, names, menu labels) are ASCII, which
// Latin-1 reads as it is.
inline QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

using durvanik::view::toInt;

} // namespace qttext
