// Writing a file that carries a secret (an exported FDSK picture, a certificate): the content
// replaces what the file held, and the file is readable and writable by its owner only (0600), also
// when it existed before with wider rights. GUI thread or any other; no state.
#pragma once

#include <QByteArray>
#include <QString>

namespace qcl {

// Throws Poco::FileException naming the path and the system's reason when the file cannot be
// opened or written.
void writeOwnerOnlyFile(const QString& path, const QByteArray& content);

}  // namespace qcl
