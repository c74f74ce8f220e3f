#include "metadata/kxMetadataEditorDependencies.h"

#include <stdexcept>
#include <unordered_set>

#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"

namespace kx {

namespace {

bool NeedsCommaTextQuotes(const std::string& key) {
    for (const char c : key) {
        const auto code = static_cast<unsigned char>(c);
        if (code <= ' ' || c == ',' || c == '"') return true;
    }
    return false;
}

// The list and the chain of one walk; membership is kept in sets of upper-case keys so that a long list is
// not searched again for every object.
class DependencyWalk {
public:
    DependencyWalk(const DependentsSource& dependents, StringList& list)
        : dependents_(dependents), list_(list) {
        for (const std::string& key : list_) listed_.insert(UpperText(key));
    }

    void AddRoot(const ObjectRef& object) {
        const std::string key = ObjectKey(object);
        if (Listed(key)) return;
        Visit(object, key);
    }

private:
    void Visit(const ObjectRef& object, const std::string& key) {
        chain_.push_back(key);
        chained_.insert(UpperText(key));
        for (const ObjectRef& dependent : dependents_(object)) VisitDependent(dependent);
        chained_.erase(UpperText(key));
        chain_.pop_back();
        list_.push_back(key);
        listed_.insert(UpperText(key));
    }

    void VisitDependent(const ObjectRef& object) {
        const std::string key = ObjectKey(object);
        if (Listed(key)) return;
        if (chained_.count(UpperText(key)) != 0) {
            chain_.push_back(key);
            throw std::runtime_error(GetLocalizedString(lsCircularReferenceError) + "\r\n  " +
                                     CommaText(chain_));
        }
        Visit({Trim(object.Relation), Trim(object.Field)}, key);
    }

    bool Listed(const std::string& key) const { return listed_.count(UpperText(key)) != 0; }

    const DependentsSource& dependents_;
    StringList& list_;
    StringList chain_;
    std::unordered_set<std::string> listed_;
    std::unordered_set<std::string> chained_;
};

}  // namespace

std::string ObjectKey(const ObjectRef& object) {
    const std::string relation = Trim(object.Relation);
    const std::string field = Trim(object.Field);
    return field.empty() ? relation : relation + "." + field;
}

ObjectRef SplitObjectKey(const std::string& key) {
    const std::size_t point = key.find('.');
    if (point == std::string::npos) return {key, ""};
    return {key.substr(0, point), key.substr(point + 1)};
}

void AppendInDependencyOrder(const std::vector<ObjectRef>& objects, const DependentsSource& dependents,
                             StringList& list) {
    DependencyWalk walk(dependents, list);
    for (const ObjectRef& object : objects) walk.AddRoot({Trim(object.Relation), Trim(object.Field)});
}

std::string CommaText(const StringList& keys) {
    std::string text;
    for (const std::string& key : keys) {
        if (!text.empty()) text += ',';
        if (!NeedsCommaTextQuotes(key)) {
            text += key;
            continue;
        }
        text += '"';
        for (const char c : key) {
            if (c == '"') text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

}  // namespace kx
