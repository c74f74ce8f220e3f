// Databases of the host application installed on this machine. Not built yet: none are found.
#include "engine/kxMorvane_unit.h"

void TkxMorvane::FindHostDatabases(std::vector<std::string>& databases) { databases.clear(); }
