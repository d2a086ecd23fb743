#pragma once
// The conversion of a two-register IEEE single (test bench windows, the workstation's MFCs): the eight hex digits of the pair
// (the register with the high 16 bits first) read as the bits of a 32-bit float.

#include "platform/core/Exceptions.h"

#include <QString>

#include <cstdint>

class EIEEEMath : public Exception
{
public:
    using Exception::Exception;
};

// "3F800000" -> 1.0.  EIEEEMath "Invalid hex string for HexToSingle" unless the text is exactly
// eight hex digits (a length other than 8, or a character that is no hex digit).
float HexToSingle(const QString &hex);
// The text HexToSingle takes for a register pair: each register as four uppercase hex digits.
QString RegistersToHex(std::uint16_t high, std::uint16_t low);
