// Server kinds and ODS versions: kit folders, display names and the mappings between them.
#include <array>

#include "base/kxMorvaneLocalization_unit.h"
#include "engine/kxMorvaneHelper_unit.h"

namespace {

struct ServerKindInfo {
    TkxServerKind kind;
    const char* kitFolder;
    const char* displayName;
    TkxODSVersion servedODS;  // odsUnknown: no database is served by this kit alone
    TkxServerKind workKind;   // the kit that opens a database of this kind
};

constexpr std::array<ServerKindInfo, 6> kServerKinds{{
    {skInterbaseYaffil, "ya", "Interbase/Yaffil", odsUnknown, skFirebird20},
    {skFirebird15, "fb15", "Firebird 1.5", ods10, skFirebird20},
    {skFirebird20, "fb20", "Firebird 2.0", ods110, skFirebird20},
    {skFirebird21, "fb21", "Firebird 2.1", ods111, skFirebird21},
    {skFirebird25, "fb25", "Firebird 2.5", ods112, skFirebird25},
    {skFirebird30, "fb30", "Firebird 3.0", ods120, skFirebird30},
}};

const ServerKindInfo* FindKind(TkxServerKind kind) {
    for (const auto& info : kServerKinds) {
        if (info.kind == kind) return &info;
    }
    return nullptr;
}

struct ODSInfo {
    TkxODSVersion ods;
    const char* name;
};

constexpr std::array<ODSInfo, 7> kODSVersions{{
    {ods8, "8"},
    {ods9, "9"},
    {ods10, "10.1"},
    {ods110, "11.0"},
    {ods111, "11.1"},
    {ods112, "11.2"},
    {ods120, "12.0"},
}};

}  // namespace

std::string ServerName(TkxServerKind kind) {
    const auto* info = FindKind(kind);
    return info ? info->displayName : GetLocalizedString(lsUnknownServerType);
}

std::string GetODSVersionName(TkxODSVersion ods) {
    for (const auto& info : kODSVersions) {
        if (info.ods == ods) return info.name;
    }
    return GetLocalizedString(lsUnknownDatabaseType);
}

TkxServerKind GetServerKindByODS(TkxODSVersion ods) {
    if (ods == odsUnknown) return skUnknown;
    // Made by InterBase 4 or 5: the 1.5 kit's place serves them too, holding a 32-bit 2.5 kit on Linux.
    if (ods == ods8 || ods == ods9) return skFirebird15;
    for (const auto& info : kServerKinds) {
        if (info.servedODS == ods) return info.kind;
    }
    return skUnknown;
}

TkxServerKind GetWorkServerKind(TkxServerKind kind) {
    const auto* info = FindKind(kind);
    return info ? info->workKind : kind;
}

namespace kx {

std::string ServerKitFolderName(TkxServerKind kind) {
    const auto* info = FindKind(kind);
    return info ? info->kitFolder : "";
}

TkxServerKind UsualWorkKit(TkxServerKind source) {
    return source == skFirebird25 || source == skFirebird30 ? source : skFirebird15;
}

bool OpensStructureOf(TkxServerKind kit, TkxServerKind source) {
    const auto ods11 = [](TkxServerKind kind) { return kind >= skFirebird20 && kind <= skFirebird25; };
    return kit == source || (ods11(kit) && ods11(source) && kit > source);
}

TkxServerKind NewestOldKitFor(TkxServerKind source) {
    for (int kit = skFirebird25; kit >= skInterbaseYaffil; --kit) {
        if (OpensStructureOf(static_cast<TkxServerKind>(kit), source)) return static_cast<TkxServerKind>(kit);
    }
    return skUnknown;
}

bool KnowsDatabaseTriggers(TkxServerKind kind) { return kind >= skFirebird21 && kind <= skFirebird30; }

TkxODSVersion GetODSVersionByNumbers(int major, int minor) {
    switch (major) {
        case 8:
            return ods8;
        case 9:
            return ods9;
        case 10:
            return ods10;
        case 11:
            if (minor == 0) return ods110;
            if (minor == 1) return ods111;
            if (minor == 2) return ods112;
            return odsUnknown;
        case 12:
            return ods120;
        default:
            return odsUnknown;
    }
}

}  // namespace kx
