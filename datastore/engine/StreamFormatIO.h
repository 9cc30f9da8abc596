// The file and stream entry points of a table through a stream format. They set the format's
// target stream, run BeforeX, X and, whatever happens, AfterX, and clear the stream again; the
// first failure is the one that reaches the caller.
//
// A save to a file never touches the old file until the new bytes are complete: they are built
// in memory and written through WriteFileAtomically (temporary file, flush, rename). With the
// append flag the new bytes follow the old file's bytes in the same way.
#pragma once

#include <string_view>

#include "datastore/engine/StreamFormat.h"
#include "platform/base/Streams.h"

// Raises EMemTableError "No format specified." without a format; saving needs an open table.
void InternalSaveToStreamViaFormat(TvekFormatTable& table, TStream& stream,
                                   TvekCustomStreamFormat* format);
void InternalLoadFromStreamViaFormat(TvekFormatTable& table, TStream& stream,
                                     TvekCustomStreamFormat* format);
void SaveToStreamViaFormat(TvekFormatTable& table, TStream& stream, TvekCustomStreamFormat* format);
void LoadFromStreamViaFormat(TvekFormatTable& table, TStream& stream,
                             TvekCustomStreamFormat* format);
void SaveToFileViaFormat(TvekFormatTable& table, std::string_view fileName,
                         TvekCustomStreamFormat* format);
// A missing or unreadable file raises EFOpenError before the table is touched.
void LoadFromFileViaFormat(TvekFormatTable& table, std::string_view fileName,
                           TvekCustomStreamFormat* format);
