// The Save's byte copy of the store file onto a telegram-list file: whole and right whatever its
// length against the pieces that it is copied and written out in, whether the kernel copies it or
// it goes by reads and writes.
#include "vormek/access/busmonitor/StoreFileCopy.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace qcl {
namespace {

constexpr qint64 MiB = 1024 * 1024;

// Bytes that differ from place to place, so that a piece copied twice or to the wrong place shows.
QByteArray patterned(qint64 size)
{
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    quint64 state = 88172645463325252ull;
    for (qint64 at = 0; at < size; at += sizeof state) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(bytes.data() + at, &state, static_cast<std::size_t>(std::min<qint64>(sizeof state, size - at)));
    }
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Lengths about the kernel's pieces of 8 MiB and the 64 MiB that the copy holds unwritten at most,
// each saved over the list that the one before wrote. The store file beside the list is copied by
// the kernel; one in /dev/shm, on another file system, by reads and writes.
TEST(StoreFileCopyTest, ASaveCopiesEveryByteOfAnyLengthWhereverTheStoreFileIs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QTemporaryDir otherFileSystem(QStringLiteral("/dev/shm/store-copy-XXXXXX"));
    const QString target = dir.filePath(QStringLiteral("list.qtlg"));
    const qint64 sizes[] = {0, 4097, 8 * MiB, 72 * MiB + 4097};
    const QByteArray longest = patterned(sizes[std::size(sizes) - 1]);
    for (const QString& folder : {dir.path(), otherFileSystem.path()}) {
        if (!otherFileSystem.isValid() && folder == otherFileSystem.path())
            continue;
        const QString source = QDir(folder).filePath(QStringLiteral("store"));
        for (const qint64 size : sizes) {
            SCOPED_TRACE(source.toStdString() + ", " + std::to_string(size) + " bytes");
            const QByteArray bytes = longest.left(static_cast<int>(size));
            writeFile(source, bytes);
            saveFileCopy(source, target);
            QFile saved(target);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            const QByteArray copy = saved.readAll();
            ASSERT_EQ(copy.size(), bytes.size());
            EXPECT_TRUE(copy == bytes);
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0600u);
        }
        QFile::remove(source);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("list.qtlg")});
}

}  // namespace
}  // namespace qcl
