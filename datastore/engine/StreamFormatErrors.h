// The table engine's exception as the stream formats raise it.
#pragma once

#include "datastore/engine/MemTableCore.h"
