#pragma once
// Writing a file without ever leaving half of one: the writer fills a temporary file in the
// target's own folder, which then replaces the target in one rename.  A writer that fails (an
// exception) leaves the old file as it was and no temporary file behind.

#include <QString>
#include <functional>

// write(tempName) must fill tempName (it exists, empty) or throw.  Raises EInOutError
// ("Cannot create file "<name>". <reason>") when the folder cannot take the file or the
// replacement fails; a writer's own exception passes through once the temporary is removed.
// The new file gets the old one's permissions, or the usual ones for a new file.  Temporaries
// that earlier saves of the same file left behind when they were killed are removed first.
void SaveThroughTemporary(const QString &fileName, const std::function<void(const QString &tempName)> &write);
