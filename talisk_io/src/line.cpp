#include "line.h"

#include "termios_line.h"

#include <mutex>

namespace talisk::io {

namespace {

std::mutex& FactoryLock() {
    static std::mutex lock;
    return lock;
}

LineFactory& Factory() {
    static LineFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<Line> CreateLine() {
    LineFactory factory;
    {
        const std::lock_guard guard(FactoryLock());
        factory = Factory();
    }
    if (factory) {
        return factory();
    }
    return std::make_unique<TermiosLine>();
}

void SetLineFactory(LineFactory factory) {
    const std::lock_guard guard(FactoryLock());
    Factory() = std::move(factory);
}

} // namespace talisk::io
