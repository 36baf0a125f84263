#pragma once

#include <QObject>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// Test classes of one area register here; the shared main runs each of them in turn. A test
// function that lets an exception escape fails with the exception's text, and the class goes on
// with its next function.
namespace TestRegistry {

using Factory = std::function<std::unique_ptr<QObject>()>;
std::vector<Factory>& factories();

struct Registrar {
    explicit Registrar(Factory factory) { factories().push_back(std::move(factory)); }
};

} // namespace TestRegistry

#define TAVELO_TEST(ClassName)                                                                                         \
    static const TestRegistry::Registrar ClassName##_registrar([] { return std::make_unique<ClassName>(); });

// One generous ceiling for every wait on something that is to happen (QTRY_*, QSignalSpy::wait):
// far beyond what a busy machine needs, reached only by a test that fails anyway.
namespace TestWaits {
inline constexpr int kCeilingMs = 30'000;
} // namespace TestWaits

// QTRY_* waits default to 5 s, which a loaded machine exceeds: they wait up to the one ceiling.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, TestWaits::kCeilingMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, TestWaits::kCeilingMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, TestWaits::kCeilingMs)
