// MemoryBudget: how much memory the meshes and textures of one scene may
// hold. Each engine has one (a scene is drawn by one engine: the editor's
// view, the screensaver's window and zvtool each make their own), and every
// mesh and texture the engine loads takes a charge against it for as long as
// it lives. A load that would pass the budget is refused before it takes the
// memory where its size can be known first (a DirectX mesh's counts), else as
// soon as it is known, with the text NotEnoughMemoryText gives.
//
// The default limit is half the memory the process may have (the machine's
// physical memory, or the address space "ulimit -v" leaves, whichever is
// less), at most 8 GiB. Charges are counted in bytes, thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace rm {

class MemoryBudget;

// Bytes held against a budget until the charge is dropped.
class MemoryCharge {
  public:
    MemoryCharge(std::shared_ptr<MemoryBudget> budget, std::uint64_t bytes)
        : m_budget(std::move(budget)), m_bytes(bytes) {}
    ~MemoryCharge();
    MemoryCharge(const MemoryCharge&) = delete;
    MemoryCharge& operator=(const MemoryCharge&) = delete;
    std::uint64_t Bytes() const { return m_bytes; }

  private:
    std::shared_ptr<MemoryBudget> m_budget;
    std::uint64_t m_bytes;
};

class MemoryBudget : public std::enable_shared_from_this<MemoryBudget> {
  public:
    explicit MemoryBudget(std::uint64_t limit) : m_limit(limit) {}

    static std::uint64_t DefaultLimit();

    std::uint64_t Limit() const { return m_limit.load(); }
    void SetLimit(std::uint64_t limit) { m_limit = limit; }
    std::uint64_t Used() const { return m_used.load(); }
    // Whether bytes more would still fit.
    bool Fits(std::uint64_t bytes) const;
    // A charge of bytes, or null when they do not fit.
    std::shared_ptr<MemoryCharge> Charge(std::uint64_t bytes);

  private:
    friend class MemoryCharge;
    std::atomic<std::uint64_t> m_limit;
    std::atomic<std::uint64_t> m_used{0};
};

// The refusal: "not enough memory for FILE: the scene would need N MB", where
// N counts what the scene holds and what the file would add, in MB (2^20
// bytes) rounded up.
std::string NotEnoughMemoryText(const std::string& file, std::uint64_t sceneBytes);
// Whether an error text is that refusal (or the same for a load that ran out).
bool IsNotEnoughMemoryText(const std::string& text);

}  // namespace rm
