#pragma once
// The Modbus library's own error: argument and state errors with fixed English messages.
// Operating-system failures are raised as EOSError instead.

#include "platform/core/Exceptions.h"

class ERodEvadError : public Exception
{
public:
    using Exception::Exception;
};
