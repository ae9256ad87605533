// Test tool: lets the files of this process grow no further than a size, as a disk that cannot
// take more would (a write past it fails with "File too large"), until it goes. The limit is the
// process's: every thread's writes meet it.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace talvo::test {

class FileSizeLimit
{
public:
    explicit FileSizeLimit(std::size_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &_before);
        _handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(bytes), _before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &_before);
        std::signal(SIGXFSZ, _handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // The size of the file now: as a limit, the file takes no more bytes.
    static std::size_t sizeOf(const std::string& path)
    {
        struct stat status{};
        ::stat(path.c_str(), &status);
        return static_cast<std::size_t>(status.st_size);
    }

private:
    rlimit _before{};
    void (*_handler)(int) = nullptr;
};

}  // namespace talvo::test
