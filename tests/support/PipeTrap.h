// Named pipes (FIFOs) where the program expects files of its own: opening
// one for reading or writing waits until another process opens its other
// end, so a program that opens it as a file waits for good.  The trap
// makes them and, should anything still wait on one after a long while,
// opens their other ends itself, so that a test that finds the program
// waiting fails instead of hanging.  (POSIX only: Available() says.)
#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelvo::test {

class TPipeTrap {
public:
    // After this long anything waiting on a pipe is let go.
    static constexpr std::chrono::seconds LetGoAfter{60};

    TPipeTrap()
        : FThread([this] { Watch(); })
    {
    }
    ~TPipeTrap()
    {
        {
            const std::lock_guard lock(FMutex);
            FDone = true;
        }
        FWake.notify_all();
        FThread.join();
#ifndef _WIN32
        for (const int descriptor : FOpened)
            ::close(descriptor);
#endif
    }
    TPipeTrap(const TPipeTrap&) = delete;
    TPipeTrap& operator=(const TPipeTrap&) = delete;

    static bool Available()
    {
#ifdef _WIN32
        return false;
#else
        return true;
#endif
    }

    // A pipe at the path; false when none can be made.
    bool Make(const QString& path)
    {
#ifdef _WIN32
        (void)path;
        return false;
#else
        if (::mkfifo(QFile::encodeName(path).constData(), 0644) != 0)
            return false;
        const std::lock_guard lock(FMutex);
        FPipes.push_back(path);
        return true;
#endif
    }

    // Whether anything waited long enough on a pipe to be let go.
    bool LetGo() const
    {
        const std::lock_guard lock(FMutex);
        return FLetGo;
    }

private:
    void Watch()
    {
        std::unique_lock lock(FMutex);
        if (FWake.wait_for(lock, LetGoAfter, [this] { return FDone; }))
            return;
        FLetGo = true;
#ifndef _WIN32
        // Both ends at once: whoever waits to read or to write goes on.
        for (const QString& path : FPipes) {
            const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
            if (descriptor >= 0)
                FOpened.push_back(descriptor);
        }
#endif
    }

    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::vector<QString> FPipes;
    std::vector<int> FOpened;
    bool FDone = false;
    bool FLetGo = false;
    std::thread FThread;
};

} // namespace kelvo::test
