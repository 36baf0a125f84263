#pragma once

#include "clients/AiService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// A fresh application-data folder for one test: closes the database and points XDG_DATA_HOME
// at a temporary folder in one step on the database worker, so that every request queued after
// it (also work an earlier test left running) opens the new file there; on destruction the
// same step leads back to the previous folder before this one is removed.
class TestAppData {
public:
    TestAppData();
    ~TestAppData();
    QString path() const; // the velmora folder inside the temporary XDG_DATA_HOME
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// Fixes Clock::now() for the lifetime of the object.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& moment);
    ~FixedClock();
    void set(const QDateTime& moment);
};

// Where outside services point in test programs: a closed port on 127.0.0.1, so nothing a test
// starts without a fake of its own ever leaves the machine.
namespace OfflineServices {
inline constexpr auto kClosedAddress = "http://127.0.0.1:9";
// Every AI provider at the closed port; tests that used fakes put these back.
AiService::Hosts aiHosts();
// Points the gateway, the AI providers, the rate service, the vendor cloud and the tunnel at
// loopback; run once by the shared test main before any test.
void apply();
} // namespace OfflineServices

namespace TestDetail {
void pumpUntil(const bool& done);
} // namespace TestDetail

// Runs a task to completion on this thread's event loop and rethrows what it threw.
// (QCoro::waitFor hangs when the task throws.)
template <typename T>
T syncAwait(QCoro::Task<T> task)
{
    bool done = false;
    std::exception_ptr error;
    std::optional<T> result;
    auto runner = [](QCoro::Task<T> inner, bool& finished, std::exception_ptr& failure,
                     std::optional<T>& value) -> QCoro::Task<void> {
        try {
            value.emplace(co_await std::move(inner));
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    };
    auto running = runner(std::move(task), done, error, result);
    TestDetail::pumpUntil(done);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void syncAwait(QCoro::Task<void> task)
{
    bool done = false;
    std::exception_ptr error;
    auto runner = [](QCoro::Task<void> inner, bool& finished, std::exception_ptr& failure) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    };
    auto running = runner(std::move(task), done, error);
    TestDetail::pumpUntil(done);
    if (error)
        std::rethrow_exception(error);
}
