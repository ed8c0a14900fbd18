#pragma once

#include "Errors.h"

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
