// The wizard's settings controls: filled from the configuration files, and the function lists written back.
#include <algorithm>
#include <stdexcept>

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
    kx::StringList substitutions;
    TkxConfigFileManager::ReadSubstituteList(substitutions);
    for (const std::string& entry : substitutions) {
        settings.Substitutions.emplace_back(EntryName(entry), EntryValue(entry));
    }
    kx::StringList deletions;
    TkxConfigFileManager::ReadDeleteUDFList(deletions);
    for (const std::string& entry : deletions) settings.DeletedFunctions.push_back(EntryName(entry));
    settings.PageSize = std::to_string(TkxConfigFileManager::ReadDefaultPageSize());
    settings.NumBuffers = std::to_string(TkxConfigFileManager::ReadDefaultNumBuffers());
    view_->LoadSettings(settings);
}

void TkxMorvaneController::SaveSubstitutionLists() {
    kx::StringList substitutions;
    for (const auto& [original, substitute] : view_->SubstitutionRows()) {
        if (!original.empty() && !substitute.empty()) substitutions.push_back(original + "=" + substitute);
    }
    TkxConfigFileManager::WriteSubstituteList(substitutions);
    kx::StringList deletions;
    for (const std::string& name : view_->DeletedFunctionRows()) {
        if (!name.empty()) deletions.push_back(name + "=1");
    }
    TkxConfigFileManager::WriteDeleteUDFList(deletions);
}
