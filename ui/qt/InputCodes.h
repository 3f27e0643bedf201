#pragma once

#include "durvanik/Conversion.h"

#include <QStringView>

// The input box's text as the conversion takes it: the codes the system's 8-bit encoding gives
// for text as the box's document holds it (as toRawText() gives it: blocks and lines separated
// by U+2029 and U+2028), as toLocal8Bit() gives them, every hard line break as CR LF. Throws
// std::bad_alloc where they do not fit.
durvanik::Codes inputCodes(QStringView text);
