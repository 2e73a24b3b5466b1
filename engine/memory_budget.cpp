/*
 * Counts the bytes held against a limit: Charge reserves them atomically and returns a
 * MemoryCharge, whose destructor gives them back. A charge shares ownership of its budget, so the
 * counter outlives it. The refusal text is built and recognised through one shared prefix.
 */
#include "engine/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace rm {

namespace {
constexpr const char* kPrefix = "not enough memory for ";
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxDefault = std::uint64_t{8} << 30;
}  // namespace

MemoryCharge::~MemoryCharge() {
    if (m_budget) m_budget->m_used -= m_bytes;
}

std::uint64_t MemoryBudget::DefaultLimit() {
    // Twice the cap, so that the halving below still gives 8 GiB when neither query yields a
    // figure.
    std::uint64_t available = kMaxDefault * 2;
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        available =
            std::min(available, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize));
    rlimit as{};
    if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
        available = std::min(available, static_cast<std::uint64_t>(as.rlim_cur));
    return std::min(kMaxDefault, available / 2);
}

bool MemoryBudget::Fits(std::uint64_t bytes) const {
    const std::uint64_t used = m_used.load(), limit = m_limit.load();
    // Testing used <= limit first keeps the unsigned subtraction from wrapping after SetLimit has
    // gone below what is held.
    return used <= limit && bytes <= limit - used;
}

std::shared_ptr<MemoryCharge> MemoryBudget::Charge(std::uint64_t bytes) {
    std::uint64_t used = m_used.load();
    do {
        // A failed exchange reloads used, so each retry checks the fit again.
        const std::uint64_t limit = m_limit.load();
        if (used > limit || bytes > limit - used) return nullptr;
    } while (!m_used.compare_exchange_weak(used, used + bytes));
    return std::make_shared<MemoryCharge>(shared_from_this(), bytes);
}

std::string NotEnoughMemoryText(const std::string& file, std::uint64_t sceneBytes) {
    return kPrefix + file + ": the scene would need " + std::to_string((sceneBytes + kMiB - 1) / kMiB) +
           " MB";
}

bool IsNotEnoughMemoryText(const std::string& text) {
    return text.rfind(kPrefix, 0) == 0;
}

}  // namespace rm
