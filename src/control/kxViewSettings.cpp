// The wizard's settings controls: filled from the configuration files, and the function lists written back.
#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "base/kxMorvaneLocalization_unit.h"
#include "control/kxMorvaneController_unit.h"

namespace {

constexpr const char* kDefaultCharacterSet = "WIN1251";

// The name of a list entry "name=value".
std::string EntryName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

std::string EntryValue(const std::string& entry) {
    const std::size_t equals = entry.find('=');
    return equals == std::string::npos ? "" : entry.substr(equals + 1);
}

using FunctionRows = std::pair<std::vector<kx::SubstitutionRow>, std::vector<std::string>>;

// The grids' rows of the lists: a substitution's two names, a deleted function's name.
FunctionRows Rows(const kx::FunctionLists& lists) {
    FunctionRows rows;
    for (const std::string& entry : lists.SubstitutionList)
        rows.first.emplace_back(EntryName(entry), EntryValue(entry));
    for (const std::string& entry : lists.DeleteUDFList) rows.second.push_back(EntryName(entry));
    return rows;
}

// The lists of the grids' rows; a row without both names, or without its name, is no entry.
kx::FunctionLists ListsOf(const std::vector<kx::SubstitutionRow>& substitutions,
                          const std::vector<std::string>& deletions) {
    kx::FunctionLists lists;
    for (const auto& [original, substitute] : substitutions) {
        if (!original.empty() && !substitute.empty())
            lists.SubstitutionList.push_back(original + "=" + substitute);
    }
    for (const std::string& name : deletions) {
        if (!name.empty()) lists.DeleteUDFList.push_back(name + "=1");
    }
    return lists;
}

}  // namespace

void TkxMorvaneController::LoadViewSettings() {
    if (view_ == nullptr) throw std::runtime_error("Dialog form is not assigned!");
    kx::ViewSettings settings;
    TkxConfigFileManager::ReadLanguageList(settings.Languages);
    if (!settings.Languages.empty()) {
        const std::string current = GetCurrentLanguage();
        if (current.empty()) {
            settings.SelectedLanguage = settings.Languages.front();
            SetLanguage(settings.SelectedLanguage);
        } else if (std::ranges::find(settings.Languages, current) != settings.Languages.end()) {
            settings.SelectedLanguage = current;
        }
    }
    TkxConfigFileManager::ReadCodePageList(settings.CharacterSets);
    if (std::ranges::find(settings.CharacterSets, kDefaultCharacterSet) == settings.CharacterSets.end()) {
        settings.CharacterSets.emplace_back(kDefaultCharacterSet);
    }
    settings.CharacterSet = kDefaultCharacterSet;
    std::tie(settings.Substitutions, settings.DeletedFunctions) = Rows(kx::ReadStoredFunctionLists());
    settings.PageSize = std::to_string(TkxConfigFileManager::ReadDefaultPageSize());
    settings.NumBuffers = std::to_string(TkxConfigFileManager::ReadDefaultNumBuffers());
    view_->LoadSettings(settings);
}

bool TkxMorvaneController::FunctionListsChanged() const {
    kx::FunctionLists stored;
    try {
        stored = kx::ReadStoredFunctionLists();
    } catch (const EkxConfigFileReadError&) {
        // No lists stored: any rows are a change.
    }
    const kx::FunctionLists shown = ListsOf(view_->SubstitutionRows(), view_->DeletedFunctionRows());
    return Rows(shown) != Rows(stored);
}

void TkxMorvaneController::TakeFunctionLists(bool keep) {
    runFunctionLists_ = ListsOf(view_->SubstitutionRows(), view_->DeletedFunctionRows());
    if (!keep) return;
    TkxConfigFileManager::WriteSubstituteList(runFunctionLists_->SubstitutionList);
    TkxConfigFileManager::WriteDeleteUDFList(runFunctionLists_->DeleteUDFList);
}

void TkxMorvaneController::ShowShippedFunctionLists() {
    kx::FunctionLists shipped;
    TkxConfigFileManager::ReadShippedFunctionLists(shipped.SubstitutionList, shipped.DeleteUDFList);
    const auto [substitutions, deletions] = Rows(shipped);
    view_->SetFunctionRows(substitutions, deletions);
}
