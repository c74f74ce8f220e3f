#include "firebird/kxTransactionInventory.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "firebird/detail/kxFbApi.h"
#include "firebird/kxDatabaseHeader.h"
#include "platform/kxFileSystem.h"

namespace kx {
namespace {

// A transaction inventory page: the page header, the next such page, then two bits per transaction.
constexpr char kInventoryPageType = 3;
constexpr std::size_t kNextPageOffset = 16;
constexpr std::size_t kStatesOffset = 20;
constexpr int kTransactionsPerByte = 4;
constexpr unsigned kCommitted = 3;
constexpr int kNewestKnownMajor = 13;

// Every inventory page of the file, each with the next one it names.
std::map<std::uint32_t, std::uint32_t> FindInventoryPages(const fs::FileReader& file, int pageSize) {
    std::map<std::uint32_t, std::uint32_t> pages;
    const auto count = static_cast<std::uint32_t>(file.Size() / pageSize);
    for (std::uint32_t page = 0; page < count; ++page) {
        const std::string start = file.ReadAt(static_cast<std::int64_t>(page) * pageSize, kStatesOffset);
        if (start.size() == kStatesOffset && start[0] == kInventoryPageType) {
            pages[page] = static_cast<std::uint32_t>(fb::PortableInteger(start.data() + kNextPageOffset, 4));
        }
    }
    return pages;
}

// The pages in the order of the transactions they hold: from the one no other names, along the next ones;
// nullopt unless exactly one starts a chain that takes in every page.
std::optional<std::vector<std::uint32_t>> ChainInventoryPages(
    const std::map<std::uint32_t, std::uint32_t>& pages) {
    std::set<std::uint32_t> named;
    for (const auto& [page, next] : pages) named.insert(next);
    std::vector<std::uint32_t> chain;
    for (const auto& [page, next] : pages) {
        if (!named.contains(page)) chain.push_back(page);
    }
    if (chain.size() != 1) return std::nullopt;
    for (auto next = pages.at(chain.front()); next != 0; next = pages.at(chain.back())) {
        if (!pages.contains(next) || chain.size() == pages.size()) return std::nullopt;
        chain.push_back(next);
    }
    if (chain.size() != pages.size()) return std::nullopt;
    return chain;
}

}  // namespace

bool EveryTransactionCommitted(const std::string& path) {
    const fs::FileReader file(path);
    const auto header = ParseDatabaseHeader(file.ReadAt(0, kHeaderProbeSize));
    if (!header || header->odsMajor > kNewestKnownMajor) return false;
    if (header->oldestTransaction > header->nextTransaction) return false;
    const auto chain = ChainInventoryPages(FindInventoryPages(file, header->pageSize));
    if (!chain) return false;
    const std::uint32_t perPage = (header->pageSize - kStatesOffset) * kTransactionsPerByte;
    std::optional<std::uint32_t> readIndex;
    std::string states;
    for (std::uint32_t transaction = header->oldestTransaction;; ++transaction) {
        const std::uint32_t index = transaction / perPage;
        if (index >= chain->size()) return false;
        if (index != readIndex) {
            states =
                file.ReadAt(static_cast<std::int64_t>((*chain)[index]) * header->pageSize, header->pageSize);
            if (states.size() != static_cast<std::size_t>(header->pageSize)) return false;
            readIndex = index;
        }
        const std::uint32_t slot = transaction % perPage;
        const auto byte = static_cast<unsigned char>(states[kStatesOffset + slot / kTransactionsPerByte]);
        if (((byte >> (2 * (slot % kTransactionsPerByte))) & 3U) != kCommitted) return false;
        if (transaction == header->nextTransaction) return true;
    }
}

}  // namespace kx
