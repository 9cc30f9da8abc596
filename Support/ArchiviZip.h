// Listed files packed into and unpacked from a ZIP archive (the document files).
#pragma once

#include <string_view>

#include "platform/base/StringList.h"

// Unpacks from the archive the members named as the listed files (and no others) into the
// folder, after deleting the listed files; a member whose name holds a path is refused. Never
// raises: false after the error report (and the keyed box when asked).
bool EstraiFiles(std::string_view archive, const TStringList& files, std::string_view folder,
                 bool showErrorBox);
// Packs the listed files into the archive, replacing it; optionally deletes them afterwards.
bool ComprimiFiles(std::string_view archive, const TStringList& files, std::string_view folder,
                   bool deleteFiles, bool showErrorBox);
