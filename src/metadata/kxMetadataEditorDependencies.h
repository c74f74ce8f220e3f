// The order in which views and computed fields can be dropped: every object after everything that depends on
// it. The walk is kept apart from the queries that find the dependents, so that a circle, which a
// Firebird 3.0 database cannot hold, can be shown without one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/kxMorvaneHelper_unit.h"

namespace kx {

/// A view (Field empty) or a computed field of a table.
struct ObjectRef {
    std::string Relation;
    std::string Field;
};

/// The object's key: VIEW, or RELATION.FIELD; both names trimmed.
std::string ObjectKey(const ObjectRef& object);
/// Splits a key at its first full stop; a key without one is a view.
ObjectRef SplitObjectKey(const std::string& key);

/// The objects that depend directly on an object.
using DependentsSource = std::function<std::vector<ObjectRef>(const ObjectRef& object)>;

/// Appends the keys of the objects, and of everything depending on them, each once and after all of its
/// dependents. Keys are compared without regard to case. A dependency that leads back to an object whose
/// dependents are being collected throws std::runtime_error: lsCircularReferenceError, CR LF, two blanks and
/// the chain of keys from the outermost object to the repeated one as comma text.
void AppendInDependencyOrder(const std::vector<ObjectRef>& objects, const DependentsSource& dependents,
                             StringList& list);

/// Keys joined by commas; a key holding a blank, a control character, a comma or a double quote is put in
/// double quotes with its double quotes doubled.
std::string CommaText(const StringList& keys);

}  // namespace kx
