#pragma once

#include "Errors.h"

#include <zlib.h>

#include <cstddef>
#include <limits>

// Failures of the compressed stream channel; the message is zlib's text for the code.
class EZLibError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EZLibError"; }
};

class EZCompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
    std::string ClassName() const override { return "EZCompressionError"; }
};

class EZDecompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
    std::string ClassName() const override { return "EZDecompressionError"; }
};

// zlib takes one call's input length in a 32-bit field; a larger block would be
// cut short without a word, so it is a programming error instead.
inline uInt ZLibInputSize(std::size_t size)
{
    Assert(size <= std::numeric_limits<uInt>::max());
    return static_cast<uInt>(size);
}
