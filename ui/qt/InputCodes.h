#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "durvanik/ResultBuffer.h"

class QPlainTextEdit;

// The input box's text as the conversion takes it: the codes the system's 8-bit encoding
// gives for it (as toLocal8Bit() gives them), every hard line break as CR LF. They are kept in
// a block of the conversion's own kind, whose pages a press before has already touched.
struct InputCodes
{
    durvanik::ResultBuffer buffer;
    std::size_t size = 0;

    std::span<const std::uint8_t> codes() const
    {
        return {reinterpret_cast<const std::uint8_t *>(buffer.data()), size};
    }
};

InputCodes inputCodes(const QPlainTextEdit &memo);
