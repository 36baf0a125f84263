#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

// Test classes of one area register here; the shared main runs each of them in turn.
namespace TestRegistry {

using Factory = std::function<std::unique_ptr<QObject>()>;
std::vector<Factory>& factories();

struct Registrar {
    explicit Registrar(Factory factory) { factories().push_back(std::move(factory)); }
};

} // namespace TestRegistry

#define TAVELO_TEST(ClassName)                                                                                         \
    static const TestRegistry::Registrar ClassName##_registrar([] { return std::make_unique<ClassName>(); });
