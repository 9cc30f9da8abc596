// The table engine's exception as the stream formats raise it.
#pragma once

#include "platform/base/Exception.h"

ZV_DECLARE_EXCEPTION(EMemTableError, EDatabaseError);
